// A record editor's form: each field with the conversion of its text from
// and back into the record. An accepted add stores every text; an
// accepted edit stores only the texts the operator changed, into the
// record as the file holds it then.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/form.h"

namespace tv {

template <class R>
struct record_field {
  form_field_entry entry;  // label, places, picture, hooks, number, help, mode
  std::function<std::string(const R&)> show;
  std::function<void(R&, const std::string&)> store;
};

template <class R>
class record_form {
 public:
  explicit record_form(std::vector<record_field<R>> fields)
      : fields_(std::move(fields)), texts_(fields_.size()), changed_(fields_.size(), false) {}

  // The field texts from `r`, none changed.
  void fill(const R& r) {
    for (size_t i = 0; i < fields_.size(); ++i) texts_[i] = fields_[i].show(r);
    changed_.assign(fields_.size(), false);
  }
  // One field's text, for the defaults of an add.
  void text_set(size_t i, std::string text) { texts_.at(i) = std::move(text); }
  const std::string& text(size_t i) const { return texts_.at(i); }

  // The kit's table over the texts; a field's text comes back only when
  // the operator changed it.
  form_table table(form_key_hook key_hook) {
    form_table t;
    t.key_hook = std::move(key_hook);
    for (size_t i = 0; i < fields_.size(); ++i) {
      form_field_entry e = fields_[i].entry;
      e.buffer.get = [this, i] { return texts_[i]; };
      e.buffer.set = [this, i](std::string_view text) {
        texts_[i] = std::string(text);
        changed_[i] = true;
      };
      e.set_when_changed = true;
      t.fields.push_back(std::move(e));
    }
    return t;
  }

  // Every text into `r` (an add).
  void store_all(R& r) const {
    for (size_t i = 0; i < fields_.size(); ++i) fields_[i].store(r, texts_[i]);
  }
  // The changed texts into `r`; false when none changed.
  bool store_changed(R& r) const {
    bool any = false;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!changed_[i]) continue;
      fields_[i].store(r, texts_[i]);
      any = true;
    }
    return any;
  }
  // Whether the operator changed field `i` (in any run since fill).
  bool changed(size_t i) const { return changed_.at(i); }
  bool any_changed() const {
    for (bool c : changed_)
      if (c) return true;
    return false;
  }

 private:
  std::vector<record_field<R>> fields_;
  std::vector<std::string> texts_;
  std::vector<bool> changed_;
};

}  // namespace tv
