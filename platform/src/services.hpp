// Bookkeeping shared by the service implementations: which services are open, the
// service-manager sessions, and the Results the host console answers with.
#pragma once

#include "machine.hpp"

namespace vireo::host {

constexpr u32 Module_Fs = 2;
constexpr u32 Module_Vi = 114;
constexpr u32 Module_Hid = 202;
constexpr u32 Module_Pm = 15;
constexpr u32 Module_Settings = 105;
constexpr u32 Module_Host = 500;  // the host console's own errors

constexpr Result ResultNotInitialized = MAKERESULT(Module_Host, 1);
constexpr Result ResultInvalidHandle = MAKERESULT(Module_Host, 2);
constexpr Result ResultInvalidArgument = MAKERESULT(Module_Host, 3);
constexpr Result ResultUnknownRequest = MAKERESULT(Module_Host, 4);
constexpr Result ResultPathNotFound = MAKERESULT(Module_Fs, 1);
constexpr Result ResultPathOutsideCard = MAKERESULT(Module_Fs, 6);
constexpr Result ResultNotAFile = MAKERESULT(Module_Fs, 7);
constexpr Result ResultPathAlreadyExists = MAKERESULT(Module_Fs, 2);
constexpr Result ResultOutOfRange = MAKERESULT(Module_Fs, 3005);
constexpr Result ResultReadFailed = MAKERESULT(Module_Fs, 3001);
constexpr Result ResultWriteFailed = MAKERESULT(Module_Fs, 3002);
constexpr Result ResultProcessNotFound = MAKERESULT(Module_Pm, 1);
constexpr Result ResultUnknownLanguage = MAKERESULT(Module_Settings, 625);

/// What a service session of the host is; held in the session handle.
enum ServiceKind : u32 { ServiceKind_None = 0, ServiceKind_Hidsys = 1, ServiceKind_ViManager = 2 };

/// Opens the named service: fails with the configured Result, logs the opening otherwise.
Result openService(const char* name, bool& open);
void closeService(const char* name, bool& open);

/// Logs an event at the console's current time.
void logEvent(const char* event, const LogFields& fields = LogFields::object());

int smSessions();

/// The raw requests the host understands: system input 503 and display manager 6000.
Result hidsysEnableInputRequest(const void* in, size_t size);
Result viAddToLayerStackRequest(const void* in, size_t size);

}  // namespace vireo::host
