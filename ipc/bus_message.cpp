/*
 * Encodes and decodes the Invoke payload: a byte array followed by an array of Unix descriptors.
 * ReadPayload duplicates each received descriptor, so the IncomingCall owns copies that outlive
 * the message. SendInvokeReply and ReplyError answer a received call.
 */
#include "ipc/bus_message.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

namespace zv::ipc {

int AppendPayload(sd_bus_message* m, ByteWriter& w) {
  // One copy of the whole block, where a typed array would cost a library
  // call per byte.
  int r = sd_bus_message_append_array(m, 'y', w.bytes().data(), w.bytes().size());
  if (r < 0) return r;
  r = sd_bus_message_open_container(m, 'a', "h");
  if (r < 0) return r;
  for (auto& fd : w.fds()) {
    // Only the number is appended; `w` keeps ownership of its descriptors.
    int v = fd.get();
    r = sd_bus_message_append_basic(m, 'h', &v);
    if (r < 0) return r;
  }
  return sd_bus_message_close_container(m);
}

int ReadPayload(sd_bus_message* m, std::vector<std::uint8_t>* bytes, std::vector<UniqueFd>* fds) {
  const void* p = nullptr;
  size_t n = 0;
  int r = sd_bus_message_read_array(m, 'y', &p, &n);
  if (r < 0) return r;
  bytes->assign(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
  r = sd_bus_message_enter_container(m, 'a', "h");
  if (r < 0) return r;
  int fd = -1;
  while ((r = sd_bus_message_read_basic(m, 'h', &fd)) > 0) {
    // Descriptors read from a message belong to the message. The copy is close-on-exec and
    // numbered 3 or above. On failure, the copies already taken stay in `fds`.
    int mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (mine < 0) return -1;
    fds->emplace_back(mine);
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

bool ReadInvoke(sd_bus_message* m, IncomingCall* call) {
  const char* iid = nullptr;
  // A null iid is refused even when the read succeeds.
  if (sd_bus_message_read(m, "su", &iid, &call->slot) < 0 || !iid) return false;
  call->iid = iid;
  return ReadPayload(m, &call->args, &call->fds) >= 0;
}

void SendInvokeReply(sd_bus_message* call, HRESULT hr, ByteWriter out) {
  sd_bus_message* reply = nullptr;
  // If the reply cannot be built or appended it is dropped without a send.
  if (sd_bus_message_new_method_return(call, &reply) < 0) return;
  if (sd_bus_message_append(reply, "i", hr) >= 0 && AppendPayload(reply, out) >= 0)
    sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
}

void ReplyError(sd_bus_message* call, const char* name, const char* text) {
  sd_bus_error e = SD_BUS_ERROR_MAKE_CONST(name, text);
  sd_bus_reply_method_error(call, &e);
}

}  // namespace zv::ipc
