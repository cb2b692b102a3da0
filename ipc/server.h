// Serves the objects of one process on the session bus: a class factory
// that makes a new object for every creation request, one bus object path
// per created object, and the generic call mechanism. Calls are served one
// at a time on the loop's thread. The objects of a client whose bus
// connection goes away are released, so a killed client leaks nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "com/activation.h"
#include "ipc/loop.h"
#include "ipc/stub.h"

struct sd_bus_message;

namespace zv::ipc {

class ObjectServer {
 public:
  explicit ObjectServer(BusLoop& loop);
  ~ObjectServer();
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  void RegisterClass(const CLSID& clsid, ObjectCreator create);
  // Exports the factory and takes `bus_name`; false when the name is taken.
  bool Start(const std::string& bus_name);
  // Stops answering creation requests and gives up the name, so that a new
  // request starts a fresh server.
  void Stop();

  // Exports `object` (the server takes its own reference) for `client` and
  // returns its path. Counts as a live object until released.
  std::string Export(IUnknown* object, const std::string& client);

  // Runs `work` on its own thread and then `done` on the loop thread; for
  // calls that wait a long time and must not stop the loop.
  void RunBlocking(std::function<void()> work, std::function<void()> done);

  std::size_t LiveObjects() const { return objects_.size(); }
  BusLoop& loop() { return loop_; }

  // Message handlers, called by the bus on the loop thread.
  void HandleCreate(sd_bus_message* m);
  void HandleInvoke(sd_bus_message* m);
  void HandleQueryInterface(sd_bus_message* m);
  void HandleRelease(sd_bus_message* m);
  void HandleClientGone(const std::string& client);

 private:
  struct Entry;
  struct Slots;
  void Drop(const std::string& path);
  void DropClient(const std::string& client);

  BusLoop& loop_;
  std::unique_ptr<Slots> slots_;
  std::string bus_name_;
  std::map<std::string, ObjectCreator> classes_;  // by braced CLSID text
  std::map<std::string, std::unique_ptr<Entry>> objects_;  // by path
  std::uint64_t next_id_ = 1;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zv::ipc
