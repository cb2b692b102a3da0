/*
 * Window messages here travel over sd-bus. FindWindow maps the title to a well-known name and asks
 * the bus daemon for that name's current unique owner. SendMessage and PostMessage address that
 * owner at the window path and interface: SendMessage waits up to a bound for an int64 reply, and
 * PostMessage sends without one. WindowHost registers WindowHandler at the window path on its own
 * BusLoop, claims the name and runs the loop on a thread; the handler takes both kinds of call but
 * answers only SendMessage. Each client call holds the ClientBus mutex for as long as it uses the
 * shared bus.
 */
#include "ipc/window.h"

#include <systemd/sd-bus.h>

#include <cstring>

#include "ipc/client.h"
#include "ipc/wire.h"

namespace zv::ipc {
namespace {

const char* BusNameForTitle(const std::string& title) {
  // Only this title has a bus name. Any other title gives null, so FindWindow returns an empty
  // handle and Create fails.
  return title == "Zorvan Velmora" ? kUiBusName : nullptr;
}

}  // namespace

HWND FindWindow(const std::string& title) {
  const char* name = BusNameForTitle(title);
  auto cb = ClientBus::Default();
  if (!name || !cb) return {};
  std::lock_guard lk(cb->mutex());
  sd_bus_message* reply = nullptr;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  HWND w;
  // When the name has no owner the call fails and w stays empty, which is false as a handle.
  if (sd_bus_call_method(cb->bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &err, &reply, "s", name) >= 0) {
    const char* owner = nullptr;
    // The owner is copied into w before the reply is unreferenced, because the string belongs to
    // the message.
    if (sd_bus_message_read(reply, "s", &owner) >= 0 && owner) w.owner = owner;
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  return w;
}

std::optional<LRESULT> SendMessage(const HWND& w, unsigned msg, WPARAM wparam, LPARAM lparam,
                                   std::chrono::milliseconds bound) {
  auto cb = ClientBus::ForThisThread();
  if (!w || !cb) return std::nullopt;
  std::lock_guard lk(cb->mutex());
  sd_bus_message *call = nullptr, *reply = nullptr;
  sd_bus_error err = SD_BUS_ERROR_NULL;
  std::optional<LRESULT> result;
  int r = sd_bus_message_new_method_call(cb->bus(), &call, w.owner.c_str(), kWindowPath,
                                         kWindowInterface, "SendMessage");
  if (r >= 0) r = sd_bus_message_append(call, "utx", msg, wparam, lparam);
  // A dead window's name has no owner: the bus answers at once.
  if (r >= 0) sd_bus_message_set_auto_start(call, 0);
  // sd_bus_call takes microseconds. The default bound of 60000 ms becomes 60,000,000 µs.
  if (r >= 0 && sd_bus_call(cb->bus(), call, static_cast<std::uint64_t>(bound.count()) * 1000u, &err,
                            &reply) >= 0) {
    std::int64_t v = 0;
    // A timeout, an error reply or a reply without an int64 all leave result as nullopt.
    if (sd_bus_message_read(reply, "x", &v) >= 0) result = v;
  }
  sd_bus_message_unref(call);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&err);
  return result;
}

bool PostMessage(const HWND& w, unsigned msg, WPARAM wparam, LPARAM lparam) {
  auto cb = ClientBus::ForThisThread();
  if (!w || !cb) return false;
  std::lock_guard lk(cb->mutex());
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(cb->bus(), &call, w.owner.c_str(), kWindowPath,
                                         kWindowInterface, "PostMessage");
  if (r >= 0) r = sd_bus_message_append(call, "utx", msg, wparam, lparam);
  if (r >= 0) r = sd_bus_message_set_expect_reply(call, 0);
  if (r >= 0) r = sd_bus_message_set_auto_start(call, 0);
  if (r >= 0) r = sd_bus_send(cb->bus(), call, nullptr);
  // sd_bus_send only queues the message; the flush writes it out before returning, since no reply
  // will drive the connection.
  if (r >= 0) r = sd_bus_flush(cb->bus());
  sd_bus_message_unref(call);
  return r >= 0;
}

struct WindowHost::Slot {
  sd_bus_slot* slot = nullptr;
  // Unreferencing the slot removes the object registered at the window path.
  ~Slot() { sd_bus_slot_unref(slot); }
};

namespace {

int WindowHandler(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* handler = static_cast<WindowHost::Handler*>(userdata);
  bool sent = sd_bus_message_is_method_call(m, kWindowInterface, "SendMessage");
  bool posted = sd_bus_message_is_method_call(m, kWindowInterface, "PostMessage");
  // Returning 0 leaves any other call on this path to sd-bus.
  if (!sent && !posted) return 0;
  std::uint32_t msg = 0;
  std::uint64_t wparam = 0;
  std::int64_t lparam = 0;
  // A negative return makes sd-bus answer the caller with an error.
  if (sd_bus_message_read(m, "utx", &msg, &wparam, &lparam) < 0) return -EINVAL;
  LRESULT result = (*handler)(msg, wparam, lparam, sent);
  if (sent) sd_bus_reply_method_return(m, "x", result);
  return 1;
}

}  // namespace

std::unique_ptr<WindowHost> WindowHost::Create(const std::string& title, Handler handler,
                                               std::string* error) {
  const char* name = BusNameForTitle(title);
  if (!name) {
    if (error) *error = "unknown window title";
    return nullptr;
  }
  std::unique_ptr<WindowHost> host(new WindowHost);
  host->loop_ = BusLoop::Connect(error);
  if (!host->loop_) return nullptr;
  host->handler_ = std::move(handler);
  host->slot_ = std::make_unique<Slot>();
  // Userdata points into the heap-allocated host, so it stays valid for as long as the host
  // exists.
  if (sd_bus_add_object(host->loop_->bus(), &host->slot_->slot, kWindowPath, WindowHandler,
                        &host->handler_) < 0 ||
      !host->loop_->RequestName(name)) {
    if (error) *error = "the window already exists";
    return nullptr;
  }
  // The thread holds a raw pointer; the destructor joins it before any member goes away.
  host->thread_ = std::thread([h = host.get()] { h->loop_->Run(); });
  return host;
}

// The loop is stopped and its thread joined first, so the handler cannot run while the slot is
// being released and while loop_'s bus still exists.
WindowHost::~WindowHost() {
  if (loop_) loop_->Quit();
  if (thread_.joinable()) thread_.join();
  slot_.reset();
}

}  // namespace zv::ipc
