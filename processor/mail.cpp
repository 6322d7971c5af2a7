// The processor's netmails through the run's writer.
#include "processor/mail.h"

#include "lib/messages.h"
#include "lib/format.h"
#include "lib/version.h"
#include "processor/semaphore.h"

namespace tv {

std::string processor_pid_text() {
  return fmt(msg_text_get(0xE116), product_name, tolvan_version, tolvan_version_suffix, "");
}

netmail_writer& run_netmail(processor_state& s) {
  // The directory setting is read only when no writer exists yet, so changing it afterwards does
  // not move an existing writer.
  if (!s.netmail) s.netmail.emplace(s.store.cfg.config.netmail_dir());
  return *s.netmail;
}

std::optional<std::string> processor_netmail_send(processor_state& s, const netmail_fields& fields,
                                                  const netmail_body& body,
                                                  const netmail_writer::link_notice& notice) {
  // The file-attach bit alone picks the FLAGS text; the other attribute bits have no influence on
  // it.
  const bool attach = (fields.attribute & netmail_file_attached) != 0;
  auto path =
      run_netmail(s).write(fields, body, processor_pid_text(), msg_text_get(attach ? 0xE117 : 0xE119), notice);
  // Touched only once a path came back, so a failed write signals no new mail.
  if (path) semaphore_touch(s);
  return path;
}

}  // namespace tv
