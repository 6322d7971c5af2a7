// The three-way result of a look-up or a read: found, none, or failed.
// "None" is said only when the files were read and hold no such thing; a
// file that cannot be opened or read gives "failed", so that a caller
// never takes a read error for an absent record.
#pragma once

#include <utility>

namespace tv {

enum class lookup_status : unsigned char { found, none, failed };

// A look-up's status with the value it found (a record number, an
// offset, an entry). `value` is meaningful only when found().
template <class T>
struct lookup {
  lookup_status status = lookup_status::none;
  T value{};

  static lookup hit(T v) { return lookup{lookup_status::found, std::move(v)}; }
  static lookup miss() { return lookup{lookup_status::none, T{}}; }
  static lookup fail() { return lookup{lookup_status::failed, T{}}; }
  // The same status carried over from a look-up of another type.
  template <class U>
  static lookup same_as(const lookup<U>& other) {
    return lookup{other.status, T{}};
  }

  bool found() const { return status == lookup_status::found; }
  bool none() const { return status == lookup_status::none; }
  bool failed() const { return status == lookup_status::failed; }
};

// Reads that fill the caller's record and carry no value of their own
// return the bare status.
inline bool found(lookup_status s) { return s == lookup_status::found; }
inline bool failed(lookup_status s) { return s == lookup_status::failed; }

// "found", "none" or "failed", for test output and debug lines.
inline const char* lookup_status_name(lookup_status s) {
  switch (s) {
    case lookup_status::found: return "found";
    case lookup_status::none: return "none";
    case lookup_status::failed: return "failed";
  }
  return "?";
}

}  // namespace tv
