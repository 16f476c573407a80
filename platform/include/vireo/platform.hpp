// The system services the framework calls: types, constants and operations of the console's
// operating system. This is the one seam between the framework and the OS; the host build
// implements it in platform/src on the simulated console, a console build uses
// platform/libnx/include/vireo/platform.hpp in its place, which is libnx itself. Every name here is
// libnx's, with libnx's type and layout, and is C, as in libnx; tools/console/check.py holds the two
// headers to that. Three records keep only what the host needs inside, as the framework never looks
// there: NWindow and Framebuffer (the display stack) and SfDispatchParams (the request machinery).
// What only the host needs beyond libnx lives in platform/src and platform/console.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- basic types

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

using Result = u32;
using Handle = u32;

// Result codes: module in bits 0-8, description in bits 9-21. Macros, as in libnx, so that they
// yield the same types.
#define R_SUCCEEDED(res) ((res) == 0)
#define R_FAILED(res) ((res) != 0)
#define R_MODULE(res) ((res) & 0x1FF)
#define R_DESCRIPTION(res) (((res) >> 9) & 0x1FFF)
#define MAKERESULT(module, description) (((module) & 0x1FF) | (((description) & 0x1FFF) << 9))
/// A kernel result by its description's name: KERNELRESULT(TimedOut) is the time-out of a wait.
#define KERNELRESULT(description) MAKERESULT(Module_Kernel, KernelError_##description)

enum { Module_Kernel = 1 };
enum { KernelError_TimedOut = 117 };

// ---------------------------------------------------------------- process configuration

extern "C" {

enum AppletType {
    AppletType_None = -2,
    AppletType_Default = -1,
    AppletType_Application = 0,
    AppletType_SystemApplet = 1,
    AppletType_LibraryApplet = 2,
    AppletType_OverlayApplet = 3,
    AppletType_SystemApplication = 4,
};

// Defined by the program (the framework's start-up header), read by the platform at start-up.
extern AppletType __nx_applet_type;
extern u32 __nx_fs_num_sessions;
extern u32 __nx_nv_transfermem_size;
extern u32 __nx_vi_stray_layer_flags;

// Defined by the program: run by the platform's start-up before main and after main returns.
void __appInit(void);
void __appExit(void);

// Defined by the platform: the layer that viCreateLayer opens.
extern u64 __nx_vi_layer_id;

// ---------------------------------------------------------------- services and raw requests

/// A session with a system service; raw requests are sent on it.
struct Service {
    Handle session;
    u32 own_handle;
    u32 object_id;
    u16 pointer_buffer_size;
};

/// What a raw request carries besides its data; the host's requests carry nothing else.
struct SfDispatchParams {
    Handle target_session;
    u32 context;
};

/// One raw request: `in_data` goes to the service, `out_data` receives its answer.
Result serviceDispatchImpl(Service* s, u32 request_id, const void* in_data, u32 in_data_size, void* out_data,
                           u32 out_data_size, SfDispatchParams disp);

/// A raw request with the input record `in` and no output.
#define serviceDispatchIn(s, request_id, in, ...) \
    serviceDispatchImpl((s), (request_id), &(in), sizeof(in), nullptr, 0, SfDispatchParams{__VA_ARGS__})

Result smInitialize(void);
void smExit(void);

// ---------------------------------------------------------------- version

#define MAKEHOSVERSION(major, minor, micro) (((u32)(major) << 16) | ((u32)(minor) << 8) | (u32)(micro))
u32 hosversionGet(void);
static inline bool hosversionAtLeast(u8 major, u8 minor, u8 micro) {
    return hosversionGet() >= MAKEHOSVERSION(major, minor, micro);
}

// ---------------------------------------------------------------- kernel information, debug output

#define INVALID_HANDLE ((Handle)0)

// As wide as libnx's, whose largest id is 0xF0000002.
enum InfoType : unsigned int {
    InfoType_DebuggerAttached = 8,  ///< whether the calling process is being debugged
};

Result svcGetInfo(u64* out, u32 id0, Handle handle, u64 id1);

/// Debug text: shown by an attached debugger on the console; on the host a `log` event and a
/// line on standard error (the framework's screen reports go to the test scripts instead).
Result svcOutputDebugString(const char* str, u64 size);

/// Whether a debugger is attached to this process.
static inline bool detectDebugger(void) {
    u64 attached = 0;
    return R_SUCCEEDED(svcGetInfo(&attached, InfoType_DebuggerAttached, INVALID_HANDLE, 0)) && attached != 0;
}

// ---------------------------------------------------------------- threads, events, waits

using ThreadFunc = void (*)(void*);

/// A thread; the host names it by `handle` and keeps the rest as the program gave it.
struct Thread {
    Handle handle;
    bool owns_stack_mem;
    void* stack_mem;
    void* stack_mirror;
    size_t stack_sz;
    void** tls_array;
    struct Thread* next;
    struct Thread** prev_next;
};

struct Event {
    Handle revent;
    Handle wevent;
    bool autoclear;
};

enum WaiterType {
    WaiterType_Handle,
    WaiterType_HandleWithClear,
    WaiterType_Waitable,
};

/// A waitable object of the process's own (never made on the host).
struct Waitable;

/// Something waitObjects waits for: on the host always a handle.
struct Waiter {
    WaiterType type;
    union {
        Handle handle;
        Waitable* waitable;
    };
};

Result threadCreate(Thread* t, ThreadFunc entry, void* arg, void* stack_mem, size_t stack_sz, int prio,
                    int cpuid);
Result threadStart(Thread* t);
Result threadWaitForExit(Thread* t);
Result threadClose(Thread* t);

Result eventCreate(Event* t, bool autoclear);
Result eventFire(Event* t);
/// Waits until the event is signalled or `timeout` nanoseconds have passed (UINT64_MAX: no time-out).
Result eventWait(Event* t, u64 timeout);
Result eventClear(Event* t);
void eventClose(Event* t);

static inline Waiter waiterForEvent(Event* t) {
    Waiter w;
    w.type = t->autoclear ? WaiterType_HandleWithClear : WaiterType_Handle;
    w.handle = t->revent;
    return w;
}
/// Waits for any of the objects; on success `idx_out` names the one that is signalled.
Result waitObjects(s32* idx_out, const Waiter* objects, s32 num_objects, u64 timeout);


// ---------------------------------------------------------------- file system

struct FsFileSystem {
    Service s;
};

struct FsFile {
    Service s;
};

enum FsOpenMode {
    FsOpenMode_Read = 1u << 0,
    FsOpenMode_Write = 1u << 1,
    FsOpenMode_Append = 1u << 2,
};

enum FsReadOption {
    FsReadOption_None = 0,
};

enum FsWriteOption {
    FsWriteOption_None = 0,
    FsWriteOption_Flush = 1u << 0,
};

Result fsInitialize(void);
void fsExit(void);
Result fsOpenSdCardFileSystem(FsFileSystem* out);
/// Opens `path`, a path inside the file system without a mount name ("/config/x.ini").
Result fsFsOpenFile(FsFileSystem* fs, const char* path, u32 mode, FsFile* out);
Result fsFileGetSize(FsFile* f, s64* out);
Result fsFileRead(FsFile* f, s64 off, void* buf, u64 read_size, u32 option, u64* bytes_read);
void fsFileClose(FsFile* f);
void fsFsClose(FsFileSystem* fs);
/// Creates a file of `size` zero bytes; fails when the path exists.
Result fsFsCreateFile(FsFileSystem* fs, const char* path, s64 size, u32 option);
Result fsFsDeleteFile(FsFileSystem* fs, const char* path);
/// Creates one folder; fails when the path exists or its parent does not.
Result fsFsCreateDirectory(FsFileSystem* fs, const char* path);
/// Deletes a folder; fails when it is not empty.
Result fsFsDeleteDirectory(FsFileSystem* fs, const char* path);
/// Renames a file; fails when `new_path` exists.
Result fsFsRenameFile(FsFileSystem* fs, const char* cur_path, const char* new_path);
/// Writes inside the file, or past its end when it was opened with FsOpenMode_Append.
Result fsFileWrite(FsFile* f, s64 off, const void* buf, u64 write_size, u32 option);
Result fsFileFlush(FsFile* f);

/// Makes "sdmc:/..." paths of the standard library reach the SD card.
Result fsdevMountSdmc(void);
int fsdevUnmountDevice(const char* name);

// ---------------------------------------------------------------- controllers and touch screen

enum HidNpadButton {
    HidNpadButton_A = 1ull << 0,
    HidNpadButton_B = 1ull << 1,
    HidNpadButton_X = 1ull << 2,
    HidNpadButton_Y = 1ull << 3,
    HidNpadButton_StickL = 1ull << 4,
    HidNpadButton_StickR = 1ull << 5,
    HidNpadButton_L = 1ull << 6,
    HidNpadButton_R = 1ull << 7,
    HidNpadButton_ZL = 1ull << 8,
    HidNpadButton_ZR = 1ull << 9,
    HidNpadButton_Plus = 1ull << 10,
    HidNpadButton_Minus = 1ull << 11,
    HidNpadButton_Left = 1ull << 12,
    HidNpadButton_Up = 1ull << 13,
    HidNpadButton_Right = 1ull << 14,
    HidNpadButton_Down = 1ull << 15,
    HidNpadButton_StickLLeft = 1ull << 16,
    HidNpadButton_StickLUp = 1ull << 17,
    HidNpadButton_StickLRight = 1ull << 18,
    HidNpadButton_StickLDown = 1ull << 19,
    HidNpadButton_StickRLeft = 1ull << 20,
    HidNpadButton_StickRUp = 1ull << 21,
    HidNpadButton_StickRRight = 1ull << 22,
    HidNpadButton_StickRDown = 1ull << 23,
    HidNpadButton_LeftSL = 1ull << 24,
    HidNpadButton_LeftSR = 1ull << 25,
    HidNpadButton_RightSL = 1ull << 26,
    HidNpadButton_RightSR = 1ull << 27,
    // Buttons of other devices, never pressed on the host; they make the enum as wide as libnx's.
    HidNpadButton_Palma = 1ull << 28,
    HidNpadButton_Verification = 1ull << 29,
    HidNpadButton_HandheldLeftB = 1ull << 30,
    HidNpadButton_LagonCLeft = 1ull << 31,
    HidNpadButton_LagonCUp = 1ull << 32,
    HidNpadButton_LagonCRight = 1ull << 33,
    HidNpadButton_LagonCDown = 1ull << 34,

    HidNpadButton_AnyLeft = HidNpadButton_Left | HidNpadButton_StickLLeft | HidNpadButton_StickRLeft,
    HidNpadButton_AnyUp = HidNpadButton_Up | HidNpadButton_StickLUp | HidNpadButton_StickRUp,
    HidNpadButton_AnyRight = HidNpadButton_Right | HidNpadButton_StickLRight | HidNpadButton_StickRRight,
    HidNpadButton_AnyDown = HidNpadButton_Down | HidNpadButton_StickLDown | HidNpadButton_StickRDown,
    HidNpadButton_AnySL = HidNpadButton_LeftSL | HidNpadButton_RightSL,
    HidNpadButton_AnySR = HidNpadButton_LeftSR | HidNpadButton_RightSR,
};

enum HidNpadStyleTag {
    HidNpadStyleTag_NpadFullKey = 1u << 0,
    HidNpadStyleTag_NpadHandheld = 1u << 1,
    HidNpadStyleTag_NpadJoyDual = 1u << 2,
    HidNpadStyleTag_NpadJoyLeft = 1u << 3,
    HidNpadStyleTag_NpadJoyRight = 1u << 4,
    HidNpadStyleTag_NpadSystemExt = 1u << 29,
    HidNpadStyleTag_NpadSystem = 1u << 30,
    // The five standard controller styles; an enumerator of this enum, as in libnx.
    HidNpadStyleSet_NpadStandard = HidNpadStyleTag_NpadFullKey | HidNpadStyleTag_NpadHandheld |
                                   HidNpadStyleTag_NpadJoyDual | HidNpadStyleTag_NpadJoyLeft |
                                   HidNpadStyleTag_NpadJoyRight,
};

struct HidAnalogStickState {
    s32 x;
    s32 y;
};

struct HidTouchState {
    u64 delta_time;
    u32 attributes;
    u32 finger_id;
    u32 x;
    u32 y;
    u32 diameter_x;
    u32 diameter_y;
    u32 rotation_angle;
    u32 reserved;
};

struct HidTouchScreenState {
    u64 sampling_number;
    s32 count;
    u32 reserved;
    HidTouchState touches[16];
};

/// The combined state of the controllers selected by `id_mask`.
struct PadState {
    u8 id_mask;  ///< players 1-8
    u8 active_id_mask;
    bool read_handheld;
    bool active_handheld;
    u32 style_set;
    u32 attributes;
    u64 buttons_cur;
    u64 buttons_old;
    HidAnalogStickState sticks[2];
    u32 gc_triggers[2];
};

Result hidInitialize(void);
void hidExit(void);
void padConfigureInput(u32 max_players, u32 style_set);
void padInitializeWithMask(PadState* pad, u64 mask);
/// Every controller: the eight players and handheld mode.
static inline void padInitializeAny(PadState* pad) { padInitializeWithMask(pad, 0x1000100FFull); }
void padUpdate(PadState* pad);
static inline constexpr u64 padGetButtons(const PadState* pad) { return pad->buttons_cur; }
static inline constexpr u64 padGetButtonsDown(const PadState* pad) { return pad->buttons_cur & ~pad->buttons_old; }
static inline constexpr u64 padGetButtonsUp(const PadState* pad) { return ~pad->buttons_cur & pad->buttons_old; }
static inline constexpr HidAnalogStickState padGetStickPos(const PadState* pad, unsigned i) { return pad->sticks[i & 1]; }
void hidInitializeTouchScreen(void);
/// Reads up to `count` of the latest touch-screen states; returns how many were read.
size_t hidGetTouchScreenStates(HidTouchScreenState* states, size_t count);

// ---------------------------------------------------------------- system input

Result hidsysInitialize(void);
void hidsysExit(void);
Result hidsysAcquireHomeButtonEventHandle(Event* out_event, bool autoclear);
Result hidsysAcquireSleepButtonEventHandle(Event* out_event, bool autoclear);
Service* hidsysGetServiceSession(void);

// ---------------------------------------------------------------- shared fonts

enum PlServiceType {
    PlServiceType_User = 0,
    PlServiceType_System = 1,
};

enum PlSharedFontType {
    PlSharedFontType_Standard = 0,
    PlSharedFontType_ChineseSimplified = 1,
    PlSharedFontType_ExtChineseSimplified = 2,
    PlSharedFontType_ChineseTraditional = 3,
    PlSharedFontType_KO = 4,
    PlSharedFontType_NintendoExt = 5,
    PlSharedFontType_Total = 6,
};

struct PlFontData {
    u32 type;
    u32 offset;
    u32 size;
    void* address;
};

Result plInitialize(PlServiceType service_type);
void plExit(void);
/// The font's file bytes stay at `font->address` for the life of the process.
Result plGetSharedFontByType(PlFontData* font, PlSharedFontType shared_font_type);

// ---------------------------------------------------------------- system settings

enum SetLanguage {
    SetLanguage_JA = 0,
    SetLanguage_ENUS = 1,
    SetLanguage_FR = 2,
    SetLanguage_DE = 3,
    SetLanguage_IT = 4,
    SetLanguage_ES = 5,
    SetLanguage_ZHCN = 6,
    SetLanguage_KO = 7,
    SetLanguage_NL = 8,
    SetLanguage_PT = 9,
    SetLanguage_RU = 10,
    SetLanguage_ZHTW = 11,
    SetLanguage_ENGB = 12,
    SetLanguage_FRCA = 13,
    SetLanguage_ES419 = 14,
    SetLanguage_ZHHANS = 15,
    SetLanguage_ZHHANT = 16,
    SetLanguage_PTBR = 17,
    SetLanguage_Total = 18,
};

Result setsysInitialize(void);
void setsysExit(void);
Result setInitialize(void);
void setExit(void);
/// The language code: the tag's ASCII bytes ("en-US") packed into a u64, first byte lowest.
Result setGetSystemLanguage(u64* LanguageCode);
Result setMakeLanguage(u64 LanguageCode, SetLanguage* Language);

// ---------------------------------------------------------------- processes

Result pmdmntInitialize(void);
void pmdmntExit(void);
/// The process id of the running program `program_id`; fails when it is not running.
Result pmdmntGetProcessId(u64* pid_out, u64 program_id);
/// The process id of the running application; fails when none runs.
Result pmdmntGetApplicationProcessId(u64* pid_out);

// ---------------------------------------------------------------- power, temperatures, clocks, time

enum PsmChargerType {
    PsmChargerType_Unconnected = 0,
    PsmChargerType_EnoughPower = 1,
    PsmChargerType_LowPower = 2,
    PsmChargerType_NotSupported = 3,
};

Result psmInitialize(void);
void psmExit(void);
/// The battery's charge, 0 to 100.
Result psmGetBatteryChargePercentage(u32* out);
/// What is plugged in; PsmChargerType_Unconnected when nothing is.
Result psmGetChargerType(PsmChargerType* out);

enum TsLocation {
    TsLocation_Internal = 0,
    TsLocation_External = 1,
};

Result tsInitialize(void);
void tsExit(void);
/// In whole degrees Celsius: Internal is the board's sensor, External the system chip's.
Result tsGetTemperature(TsLocation location, s32* temperature);
Result tsGetTemperatureMilliC(TsLocation location, s32* temperature);

enum PcvModule {
    PcvModule_CpuBus = 0,
    PcvModule_GPU = 1,
    PcvModule_EMC = 56,
};

enum PcvModuleId {
    PcvModuleId_CpuBus = 0x40000001,
    PcvModuleId_GPU = 0x40000002,
    PcvModuleId_EMC = 0x40000039,
};

struct ClkrstSession {
    Service s;
};

/// The clock service of system version 8.0.0 and later...
Result clkrstInitialize(void);
void clkrstExit(void);
Result clkrstOpenSession(ClkrstSession* session_out, PcvModuleId module_id, u32 unk);
void clkrstCloseSession(ClkrstSession* session);
Result clkrstGetClockRate(ClkrstSession* session, u32* out_hz);
/// ...and the one before it.
Result pcvInitialize(void);
void pcvExit(void);
Result pcvGetClockRate(PcvModule module, u32* out_hz);

enum TimeType {
    TimeType_UserSystemClock,
    TimeType_NetworkSystemClock,
    TimeType_LocalSystemClock,
    TimeType_Default = TimeType_UserSystemClock,
};

struct TimeCalendarTime {
    u16 year;
    u8 month;
    u8 day;
    u8 hour;
    u8 minute;
    u8 second;
    u8 pad;
};

struct TimeCalendarAdditionalInfo {
    u32 wday;
    u32 yday;
    char timezoneName[8];
    u32 DST;
    s32 offset;
};

struct TimeLocationName {
    char name[0x24];
};

Result timeInitialize(void);
void timeExit(void);
/// Seconds since 1970 (UTC).
Result timeGetCurrentTime(TimeType type, u64* timestamp);
/// The console's time zone, as "Europe/Paris".
Result timeGetDeviceLocationName(TimeLocationName* name);
/// `timestamp` as the calendar time of the console's time zone.
Result timeToCalendarTimeWithMyRule(u64 timestamp, TimeCalendarTime* caltime, TimeCalendarAdditionalInfo* info);

// ---------------------------------------------------------------- display

enum ViServiceType {
    ViServiceType_Default = -1,
    ViServiceType_Application = 0,
    ViServiceType_System = 1,
    ViServiceType_Manager = 2,
};

enum ViScalingMode {
    ViScalingMode_None = 0,
    ViScalingMode_FitToLayer = 2,
    ViScalingMode_PreserveAspectRatio = 4,
};

enum ViLayerStack {
    ViLayerStack_Default = 0,
    ViLayerStack_Lcd = 1,
    ViLayerStack_Screenshot = 2,
    ViLayerStack_Recording = 3,
    ViLayerStack_LastFrame = 4,
    ViLayerStack_Arbitrary = 5,
    ViLayerStack_ApplicationForDebug = 6,
    ViLayerStack_Null = 10,
};

enum ViLayerFlags {
    ViLayerFlags_Default = 0x1,
};

struct ViDisplayName {
    char data[0x40];
};

struct ViDisplay {
    u64 display_id;
    ViDisplayName display_name;
    bool initialized;
};

struct ViLayer {
    u64 layer_id;
    u32 igbp_binder_obj_id;
    bool initialized : 1;
    bool stray_layer : 1;
};

Result viInitialize(ViServiceType service_type);
void viExit(void);
Result viOpenDisplay(const char* display_name, ViDisplay* display);
Result viCloseDisplay(ViDisplay* display);
Result viGetDisplayVsyncEvent(ViDisplay* display, Event* event_out);
Result viCreateManagedLayer(const ViDisplay* display, ViLayerFlags layer_flags, u64 aruid, u64* layer_id);
Result viDestroyManagedLayer(ViLayer* layer);
/// Opens the layer named by __nx_vi_layer_id.
Result viCreateLayer(const ViDisplay* display, ViLayer* layer);
Result viSetLayerScalingMode(ViLayer* layer, ViScalingMode scaling_mode);
Result viGetZOrderCountMax(ViDisplay* display, s32* z);
Result viSetLayerZ(ViLayer* layer, s32 z);
Result viSetLayerSize(ViLayer* layer, s32 width, s32 height);
Result viSetLayerPosition(ViLayer* layer, float x, float y);
Service* viGetSession_IManagerDisplayService(void);

// ---------------------------------------------------------------- framebuffers

enum { PIXEL_FORMAT_RGBA_4444 = 7u };

struct NWindow {
    Handle handle;
    u64 layer_id;
};

struct Framebuffer {
    NWindow* win;
    void* buf;
    u32 width;
    u32 height;
    u32 stride;
    u32 width_aligned;
    u32 height_aligned;
    u32 num_fbs;
    u32 fb_size;
    u32 current;
};

Result nwindowCreateFromLayer(NWindow* nw, const ViLayer* layer);
void nwindowClose(NWindow* nw);
/// Buffers in the GPU's block-linear layout, block height 16 GOBs; fb_size is one buffer's size.
Result framebufferCreate(Framebuffer* fb, NWindow* win, u32 width, u32 height, u32 format, u32 num_fbs);
void framebufferClose(Framebuffer* fb);
void* framebufferBegin(Framebuffer* fb, u32* out_stride);
void framebufferEnd(Framebuffer* fb);

// ---------------------------------------------------------------- loader

/// Asks the loader to start `path` with the argument string `argv` once this process has ended.
Result envSetNextLoad(const char* path, const char* argv);
/// The loader's information text, or null when it supplies none.
const char* envGetLoaderInfo(void);

// ---------------------------------------------------------------- applet

/// Handles the applet's pending messages; false once the system has asked the program to end.
bool appletMainLoop(void);

// ---------------------------------------------------------------- other

/// The system counter's ticks since boot, 19.2 million a second.
u64 armGetSystemTick(void);

/// Shows the fatal-error screen for `err` and ends the process.
[[noreturn]] void fatalThrow(Result err);

/// Decodes one UTF-8 character; returns its byte count, or -1 for an invalid sequence.
/// A NUL byte decodes as code point 0 with a count of 1.
ssize_t decode_utf8(uint32_t* out, const uint8_t* in);

}  // extern "C"

// ---------------------------------------------------------------- what the seam adds to libnx

/// The clock the framework's animations read. The console build takes the standard system clock;
/// the host's follows the simulated console's clock, which is virtual in tests and headless runs.
struct SystemClock {
    using rep = std::int64_t;
    using period = std::nano;
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<SystemClock>;
    static constexpr bool is_steady = false;
    static time_point now() noexcept;
};
