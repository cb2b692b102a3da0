// Names on the bus shared by servers and clients.
#pragma once

namespace zv::ipc {

// Interface names for exported objects and for the class factory.
inline constexpr char kObjectInterface[] = "org.zorvan.Object";
inline constexpr char kFactoryInterface[] = "org.zorvan.ClassFactory";
inline constexpr char kFactoryPath[] = "/org/zorvan/factory";
// Object paths are built from this prefix, which ends in a slash.
inline constexpr char kObjectPathPrefix[] = "/org/zorvan/obj/";

// Well-known names the processes claim. kUiBusName is the one window.cpp uses.
inline constexpr char kServiceBusName[] = "org.zorvan.ZvVelmora";
inline constexpr char kHttpBusName[] = "org.zorvan.UrlCourier";
inline constexpr char kUiBusName[] = "org.zorvan.ZvVelmoraUI";

inline constexpr char kWindowInterface[] = "org.zorvan.Window";
inline constexpr char kWindowPath[] = "/org/zorvan/window";

}  // namespace zv::ipc
