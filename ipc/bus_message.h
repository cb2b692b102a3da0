// sd-bus message helpers of the generic call mechanism:
//   Invoke(s iid, u slot, ay args, ah fds) -> (i hr, ay out, ah fds)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com/hresult.h"
#include "ipc/marshal.h"

struct sd_bus_message;

namespace zv::ipc {

struct IncomingCall {
  std::string iid;
  std::uint32_t slot = 0;
  std::vector<std::uint8_t> args;
  std::vector<UniqueFd> fds;  // duplicated: owned here
};

bool ReadInvoke(sd_bus_message* m, IncomingCall* call);
void SendInvokeReply(sd_bus_message* call, HRESULT hr, ByteWriter out);
void ReplyError(sd_bus_message* call, const char* name, const char* text);

// Appends "ay" then "ah".
int AppendPayload(sd_bus_message* m, ByteWriter& w);
// Reads "ay" then "ah" (the fds duplicated).
int ReadPayload(sd_bus_message* m, std::vector<std::uint8_t>* bytes, std::vector<UniqueFd>* fds);

}  // namespace zv::ipc
