// What the framework sees of the system services, written out as text: every libnx name the
// framework, the menu and the overlays use, with its type as the compiler spells it, the layout of
// the records whose fields they read, the values of the constants, and which names are macros.
// Compiled once against the host's platform.hpp and once against the console's (libnx); the two
// texts must be identical (check.py compares them, and the symbols each object needs, which shows
// C linkage). A name the host header declares must be listed here; check.py makes sure of that.
#include <vireo/platform.hpp>

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <type_traits>

namespace {

// The type T as GCC spells it in a function signature: typedefs resolved, records and enums by name.
template <class T>
constexpr std::string_view spell() {
    // GCC puts the template argument in this string, after the signature: for unsigned int it ends
    // in "[with T = unsigned int; std::string_view = std::basic_string_view<char>]". The string
    // has static storage, so the view returned below stays valid after the call.
    constexpr std::string_view p = __PRETTY_FUNCTION__;
    // The 4 skips "T = " itself, so from is the index of the first character of the type's name.
    constexpr std::size_t from = p.find("T = ") + 4;
    // The return type std::string_view is a typedef, and GCC appends a note that resolves it. The
    // note's text is tied to that return type: if spell() returned something else, this search
    // would have to change with it, or the note would end up in the spelling.
    constexpr std::size_t cut = p.find("; std::string_view", from);
    // Without the note the type runs up to the closing bracket of the list. The search goes
    // backwards because an array type such as "int [4]" has a bracket of its own, and the first
    // one found from the front would cut it short.
    constexpr std::size_t to = cut != std::string_view::npos ? cut : p.rfind(']');
    return p.substr(from, to - from);
}

// Decimal text that can be built and returned during constant evaluation, where a std::string
// could not be kept. It owns its characters, and size counts the ones in use, so no terminating
// zero is needed.
struct Number {
    // Room enough for a 64-bit value: at most 20 digits and a minus sign, 21 characters in all.
    char digits[24]{};
    std::size_t size = 0;
    // Implicit on purpose: it lets a Number stand in the list of string views that line() takes.
    // The view points into this object, so it must be used while the Number still lives. In the
    // SEAM_ macros the Number is a temporary that lasts until line() has copied the characters.
    constexpr operator std::string_view() const { return {digits, size}; }
};

// Writes u in decimal, with a minus sign in front if negative is set. The caller passes the
// magnitude, not the signed value: -5 arrives as u = 5 and negative = true. The digits come out
// lowest first, so they are gathered in reversed and then copied backwards: 675 is collected as
// "576" and stored as "675".
constexpr Number number(unsigned long long u, bool negative = false) {
    Number n;
    char reversed[24]{};
    std::size_t k = 0;
    // The test stands at the end so that 0 still yields one digit; a plain while loop would leave
    // the text empty.
    do {
        reversed[k++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    // The sign has to go in before the digits, since both are appended at n.size.
    if (negative) n.digits[n.size++] = '-';
    while (k) n.digits[n.size++] = reversed[--k];
    return n;
}

// Turns a constant into decimal text by its kind: enumerators through their underlying type,
// signed integers through their magnitude, the rest as unsigned. T is deduced by value, so a const
// on the constant's type is dropped here, while SEAM_VALUE still spells it out.
template <class T>
constexpr Number valueOf(T v) {
    // The branches must be if constexpr: std::underlying_type_t has no meaning for a type that is
    // not an enum, so that line may only be instantiated when T is one.
    if constexpr (std::is_enum_v<T>) {
        // The second call sees a plain integer type, so the recursion ends after one step and
        // picks the signed or unsigned branch by the enum's underlying type.
        return valueOf(static_cast<std::underlying_type_t<T>>(v));
    } else if constexpr (std::is_signed_v<T>) {
        const long long s = v;
        // The magnitude is taken in unsigned arithmetic, which wraps. For -5 the cast gives 2^64 -
        // 5, and 0 minus that is 5. Writing -s instead would overflow for the smallest long long,
        // and an overflow is not allowed in a constant expression.
        return number(s < 0 ? 0ull - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s), s < 0);
    } else {
        // Unsigned types and bool land here; a bool is written as 1 or 0.
        return number(static_cast<unsigned long long>(v));
    }
}

// One line of the output as a fixed-size record, so that a function can return it by value and the
// characters themselves, not a pointer to them, lie in the object file. The unused rest is zero,
// which marks where the text ends; a text of exactly 240 characters still fits but has no zero
// after it.
struct Line {
    char text[240]{};
};

// Joins the parts with nothing between them, so the spaces and colons in the output come from the
// macros below. The characters are copied, which is why parts may be views into temporaries such
// as the results of number().
constexpr Line line(std::initializer_list<std::string_view> parts) {
    Line l;
    std::size_t n = 0;
    for (std::string_view part : parts)
        for (char c : part) l.text[n++] = c;  // past the end: no constant, so no build
    return l;
}

// Sorts a type into one of four words for the "type" lines. The traits look through typedefs, so a
// typedef of a struct is still a "record"; "alias" is what remains, such as integers and pointers.
template <class T>
constexpr std::string_view kindOf() {
    if constexpr (std::is_enum_v<T>) return "enum";
    else if constexpr (std::is_union_v<T>) return "union";
    else if constexpr (std::is_class_v<T>) return "record";
    else return "alias";
}

// The integer type behind an enum, or "-" for other types. Where an enum does not fix it, the
// compiler chooses it from the enumerators, so one added negative value can turn unsigned int into
// int. The name of the enum would not show that, but this does.
template <class T>
constexpr std::string_view underlyingOf() {
    if constexpr (std::is_enum_v<T>) return spell<std::underlying_type_t<T>>();
    else return "-";
}

}  // namespace

// Pasting takes two steps because ## does not expand its operands. Used directly, SEAM_CAT2 would
// paste the word __COUNTER__ itself and give each variable the same name; passing through SEAM_CAT
// turns it into a number first.
#define SEAM_CAT2(a, b) a##b
#define SEAM_CAT(a, b) SEAM_CAT2(a, b)
// Puts one line of text into the section .vireo.seam. constexpr forces the text to be finished at
// compile time, and gnu::used keeps the variable although no code reads it. The name is numbered
// with __COUNTER__ rather than __LINE__ because several entries share a source line. The macro
// brings its own semicolon, so entries are listed without one.
#define SEAM_LINE(...) \
    [[gnu::used, gnu::section(".vireo.seam")]] constexpr Line SEAM_CAT(seam_line_, __COUNTER__) = line({__VA_ARGS__});
// A function or variable: its type, and a reference, so that the object names the symbol it needs.
#define SEAM_ENTITY(name) \
    SEAM_LINE(#name ": ", spell<decltype(&name)>()) \
    [[gnu::used]] const void* const SEAM_CAT(seam_ref_, __COUNTER__) = reinterpret_cast<const void*>(&name);
// #T is taken here, before the argument is passed on, so the line shows the name as written next
// to what it resolves to. If Result is a typedef of unsigned int, the text is "type Result: alias
// unsigned int underlying -".
#define SEAM_TYPE(T) SEAM_LINE("type " #T ": ", kindOf<T>(), " ", spell<T>(), " underlying ", underlyingOf<T>())
// Size and alignment cover the record as a whole, including padding and fields that are not listed
// one by one. They do not show the order of the fields; SEAM_FIELD_AT does that.
#define SEAM_LAYOUT(T) SEAM_LINE("layout " #T ": size ", number(sizeof(T)), " align ", number(alignof(T)))
// The type of a field without its position. decltype needs no object and also accepts a bit-field,
// for which it gives the declared type, whereas offsetof cannot be applied to a bit-field.
#define SEAM_FIELD(T, f) SEAM_LINE("field " #T "::" #f ": ", spell<decltype(T::f)>())
// Adds the field's offset in bytes. If x and y of HidAnalogStickState changed places and have the
// same type, size, alignment and field types would all stay equal, and only the offsets would tell
// the two layouts apart.
#define SEAM_FIELD_AT(T, f) SEAM_LINE("field " #T "::" #f ": ", spell<decltype(T::f)>(), " at ", number(offsetof(T, f)))
// #expr keeps the expression as written, while decltype and valueOf work on its expansion.
// MAKERESULT(2, 3) is therefore labelled the same whether it is a macro or a function, and its
// inner comma is protected by the parentheses. The type is part of the line, so a constant that
// goes from int to unsigned int differs even with an equal value. The expression must be a
// constant one, of integer or enum type.
#define SEAM_VALUE(expr) SEAM_LINE("value " #expr ": ", spell<decltype(expr)>(), " = ", valueOf(expr))
// A function-like macro expands when named with an argument; a function does not.
#define SEAM_TEXT(...) #__VA_ARGS__
// The extra step expands the arguments before SEAM_TEXT makes a string of them, since # alone
// takes them unexpanded. Both macros are variadic because an expansion may contain commas at its
// top level.
#define SEAM_EXPANDED(...) SEAM_TEXT(__VA_ARGS__)
// Compares the text of name(arguments) after expansion with the same text put together unexpanded.
// For MAKERESULT, m, d the right side is "MAKERESULT(m, d)": a function leaves the left side equal
// and gives "no", a macro replaces it by its body and gives "yes". The arguments are only turned
// into text, so m and d need no declaration, but they must not be macros themselves, or the left
// side would change for that reason and a function would be reported as "yes".
#define SEAM_MACRO(name, ...) \
    SEAM_LINE("macro " #name ": ", \
              std::string_view(SEAM_EXPANDED(name(__VA_ARGS__))) == #name "(" #__VA_ARGS__ ")" ? "no" : "yes")

// ---------------------------------------------------------------- basic types and results
SEAM_TYPE(u8) SEAM_TYPE(u16) SEAM_TYPE(u32) SEAM_TYPE(u64)
SEAM_TYPE(s8) SEAM_TYPE(s16) SEAM_TYPE(s32) SEAM_TYPE(s64)
SEAM_TYPE(Result) SEAM_TYPE(Handle) SEAM_TYPE(ThreadFunc)
SEAM_MACRO(R_SUCCEEDED, r) SEAM_MACRO(R_FAILED, r) SEAM_MACRO(R_MODULE, r) SEAM_MACRO(R_DESCRIPTION, r)
SEAM_MACRO(MAKERESULT, m, d) SEAM_MACRO(KERNELRESULT, TimedOut)
SEAM_VALUE(R_SUCCEEDED(Result(0)))
SEAM_VALUE(R_FAILED(Result(0x2A2)))
SEAM_VALUE(R_MODULE(Result(0x12345)))
SEAM_VALUE(R_DESCRIPTION(Result(0x12345)))
SEAM_VALUE(MAKERESULT(2, 3))
SEAM_VALUE(MAKERESULT(0x3FF, 0x3FFF))
SEAM_VALUE(KERNELRESULT(TimedOut))
SEAM_VALUE(Module_Kernel)
SEAM_VALUE(KernelError_TimedOut)

// ---------------------------------------------------------------- process configuration
SEAM_TYPE(AppletType)
SEAM_VALUE(AppletType_None) SEAM_VALUE(AppletType_Default) SEAM_VALUE(AppletType_Application)
SEAM_VALUE(AppletType_SystemApplet) SEAM_VALUE(AppletType_LibraryApplet) SEAM_VALUE(AppletType_OverlayApplet)
SEAM_VALUE(AppletType_SystemApplication)
SEAM_ENTITY(__nx_applet_type) SEAM_ENTITY(__nx_fs_num_sessions) SEAM_ENTITY(__nx_nv_transfermem_size)
SEAM_ENTITY(__nx_vi_stray_layer_flags) SEAM_ENTITY(__nx_vi_layer_id)
SEAM_ENTITY(__appInit) SEAM_ENTITY(__appExit)

// ---------------------------------------------------------------- services and raw requests
SEAM_TYPE(Service) SEAM_LAYOUT(Service) SEAM_FIELD_AT(Service, session) SEAM_FIELD_AT(Service, own_handle)
SEAM_FIELD_AT(Service, object_id) SEAM_FIELD_AT(Service, pointer_buffer_size)
SEAM_TYPE(SfDispatchParams)
SEAM_MACRO(serviceDispatchIn, s, id, in)
SEAM_ENTITY(serviceDispatchImpl)
SEAM_ENTITY(smInitialize) SEAM_ENTITY(smExit)

// ---------------------------------------------------------------- version
SEAM_MACRO(MAKEHOSVERSION, a, b, c)
SEAM_VALUE(MAKEHOSVERSION(16, 2, 1))
SEAM_ENTITY(hosversionGet) SEAM_ENTITY(hosversionAtLeast)

// ---------------------------------------------------------------- kernel information, debug output
SEAM_VALUE(INVALID_HANDLE)
SEAM_TYPE(InfoType) SEAM_VALUE(InfoType_DebuggerAttached)
SEAM_ENTITY(svcGetInfo) SEAM_ENTITY(svcOutputDebugString) SEAM_ENTITY(detectDebugger)

// ---------------------------------------------------------------- threads, events, waits
SEAM_TYPE(Thread) SEAM_LAYOUT(Thread) SEAM_FIELD_AT(Thread, handle) SEAM_FIELD_AT(Thread, owns_stack_mem)
SEAM_FIELD_AT(Thread, stack_mem) SEAM_FIELD_AT(Thread, stack_mirror) SEAM_FIELD_AT(Thread, stack_sz)
SEAM_FIELD_AT(Thread, tls_array) SEAM_FIELD_AT(Thread, next) SEAM_FIELD_AT(Thread, prev_next)
SEAM_TYPE(Event) SEAM_LAYOUT(Event) SEAM_FIELD_AT(Event, revent) SEAM_FIELD_AT(Event, wevent)
SEAM_FIELD_AT(Event, autoclear)
SEAM_TYPE(WaiterType) SEAM_VALUE(WaiterType_Handle) SEAM_VALUE(WaiterType_HandleWithClear)
SEAM_VALUE(WaiterType_Waitable)
SEAM_TYPE(Waitable)
SEAM_TYPE(Waiter) SEAM_LAYOUT(Waiter) SEAM_FIELD_AT(Waiter, type) SEAM_FIELD_AT(Waiter, handle)
SEAM_FIELD_AT(Waiter, waitable)
SEAM_ENTITY(threadCreate) SEAM_ENTITY(threadStart) SEAM_ENTITY(threadWaitForExit) SEAM_ENTITY(threadClose)
SEAM_ENTITY(eventCreate) SEAM_ENTITY(eventFire) SEAM_ENTITY(eventWait) SEAM_ENTITY(eventClear) SEAM_ENTITY(eventClose)
SEAM_ENTITY(waiterForEvent) SEAM_ENTITY(waitObjects)

// ---------------------------------------------------------------- file system
SEAM_TYPE(FsFileSystem) SEAM_LAYOUT(FsFileSystem) SEAM_FIELD_AT(FsFileSystem, s)
SEAM_TYPE(FsFile) SEAM_LAYOUT(FsFile) SEAM_FIELD_AT(FsFile, s)
SEAM_TYPE(FsOpenMode) SEAM_TYPE(FsReadOption) SEAM_TYPE(FsWriteOption)
SEAM_VALUE(FsOpenMode_Read) SEAM_VALUE(FsOpenMode_Write) SEAM_VALUE(FsOpenMode_Append) SEAM_VALUE(FsReadOption_None)
SEAM_VALUE(FsWriteOption_None) SEAM_VALUE(FsWriteOption_Flush)
SEAM_ENTITY(fsInitialize) SEAM_ENTITY(fsExit) SEAM_ENTITY(fsOpenSdCardFileSystem) SEAM_ENTITY(fsFsOpenFile)
SEAM_ENTITY(fsFileGetSize) SEAM_ENTITY(fsFileRead) SEAM_ENTITY(fsFileClose) SEAM_ENTITY(fsFsClose)
SEAM_ENTITY(fsFsCreateFile) SEAM_ENTITY(fsFsDeleteFile) SEAM_ENTITY(fsFsCreateDirectory) SEAM_ENTITY(fsFsDeleteDirectory) SEAM_ENTITY(fsFsRenameFile)
SEAM_ENTITY(fsFileWrite) SEAM_ENTITY(fsFileFlush)
SEAM_ENTITY(fsdevMountSdmc) SEAM_ENTITY(fsdevUnmountDevice)

// ---------------------------------------------------------------- controllers and touch screen
SEAM_TYPE(HidNpadButton)
SEAM_VALUE(HidNpadButton_A) SEAM_VALUE(HidNpadButton_B) SEAM_VALUE(HidNpadButton_X) SEAM_VALUE(HidNpadButton_Y)
SEAM_VALUE(HidNpadButton_StickL) SEAM_VALUE(HidNpadButton_StickR) SEAM_VALUE(HidNpadButton_L) SEAM_VALUE(HidNpadButton_R)
SEAM_VALUE(HidNpadButton_ZL) SEAM_VALUE(HidNpadButton_ZR) SEAM_VALUE(HidNpadButton_Plus) SEAM_VALUE(HidNpadButton_Minus)
SEAM_VALUE(HidNpadButton_Left) SEAM_VALUE(HidNpadButton_Up) SEAM_VALUE(HidNpadButton_Right) SEAM_VALUE(HidNpadButton_Down)
SEAM_VALUE(HidNpadButton_StickLLeft) SEAM_VALUE(HidNpadButton_StickLUp) SEAM_VALUE(HidNpadButton_StickLRight)
SEAM_VALUE(HidNpadButton_StickLDown) SEAM_VALUE(HidNpadButton_StickRLeft) SEAM_VALUE(HidNpadButton_StickRUp)
SEAM_VALUE(HidNpadButton_StickRRight) SEAM_VALUE(HidNpadButton_StickRDown) SEAM_VALUE(HidNpadButton_LeftSL)
SEAM_VALUE(HidNpadButton_LeftSR) SEAM_VALUE(HidNpadButton_RightSL) SEAM_VALUE(HidNpadButton_RightSR)
SEAM_VALUE(HidNpadButton_Palma) SEAM_VALUE(HidNpadButton_Verification) SEAM_VALUE(HidNpadButton_HandheldLeftB)
SEAM_VALUE(HidNpadButton_LagonCLeft) SEAM_VALUE(HidNpadButton_LagonCUp) SEAM_VALUE(HidNpadButton_LagonCRight)
SEAM_VALUE(HidNpadButton_LagonCDown)
SEAM_VALUE(HidNpadButton_AnyLeft) SEAM_VALUE(HidNpadButton_AnyUp) SEAM_VALUE(HidNpadButton_AnyRight)
SEAM_VALUE(HidNpadButton_AnyDown) SEAM_VALUE(HidNpadButton_AnySL) SEAM_VALUE(HidNpadButton_AnySR)
SEAM_TYPE(HidNpadStyleTag)
SEAM_VALUE(HidNpadStyleTag_NpadFullKey) SEAM_VALUE(HidNpadStyleTag_NpadHandheld) SEAM_VALUE(HidNpadStyleTag_NpadJoyDual)
SEAM_VALUE(HidNpadStyleTag_NpadJoyLeft) SEAM_VALUE(HidNpadStyleTag_NpadJoyRight) SEAM_VALUE(HidNpadStyleTag_NpadSystemExt)
SEAM_VALUE(HidNpadStyleTag_NpadSystem)
SEAM_VALUE(HidNpadStyleSet_NpadStandard)
SEAM_TYPE(HidAnalogStickState) SEAM_LAYOUT(HidAnalogStickState)
SEAM_FIELD_AT(HidAnalogStickState, x) SEAM_FIELD_AT(HidAnalogStickState, y)
SEAM_TYPE(HidTouchState) SEAM_LAYOUT(HidTouchState)
SEAM_FIELD_AT(HidTouchState, delta_time) SEAM_FIELD_AT(HidTouchState, attributes) SEAM_FIELD_AT(HidTouchState, finger_id)
SEAM_FIELD_AT(HidTouchState, x) SEAM_FIELD_AT(HidTouchState, y) SEAM_FIELD_AT(HidTouchState, diameter_x)
SEAM_FIELD_AT(HidTouchState, diameter_y) SEAM_FIELD_AT(HidTouchState, rotation_angle) SEAM_FIELD_AT(HidTouchState, reserved)
SEAM_TYPE(HidTouchScreenState) SEAM_LAYOUT(HidTouchScreenState)
SEAM_FIELD_AT(HidTouchScreenState, sampling_number) SEAM_FIELD_AT(HidTouchScreenState, count)
SEAM_FIELD_AT(HidTouchScreenState, reserved) SEAM_FIELD_AT(HidTouchScreenState, touches)
SEAM_TYPE(PadState) SEAM_LAYOUT(PadState) SEAM_FIELD_AT(PadState, id_mask) SEAM_FIELD_AT(PadState, active_id_mask)
SEAM_FIELD_AT(PadState, read_handheld) SEAM_FIELD_AT(PadState, active_handheld) SEAM_FIELD_AT(PadState, style_set)
SEAM_FIELD_AT(PadState, attributes) SEAM_FIELD_AT(PadState, buttons_cur) SEAM_FIELD_AT(PadState, buttons_old)
SEAM_FIELD_AT(PadState, sticks) SEAM_FIELD_AT(PadState, gc_triggers)
SEAM_ENTITY(hidInitialize) SEAM_ENTITY(hidExit) SEAM_ENTITY(padConfigureInput) SEAM_ENTITY(padInitializeWithMask)
SEAM_ENTITY(padInitializeAny) SEAM_ENTITY(padUpdate) SEAM_ENTITY(padGetButtons) SEAM_ENTITY(padGetButtonsDown)
SEAM_ENTITY(padGetButtonsUp) SEAM_ENTITY(padGetStickPos) SEAM_ENTITY(hidInitializeTouchScreen)
SEAM_ENTITY(hidGetTouchScreenStates)

// ---------------------------------------------------------------- system input
SEAM_ENTITY(hidsysInitialize) SEAM_ENTITY(hidsysExit) SEAM_ENTITY(hidsysAcquireHomeButtonEventHandle)
SEAM_ENTITY(hidsysAcquireSleepButtonEventHandle) SEAM_ENTITY(hidsysGetServiceSession)

// ---------------------------------------------------------------- shared fonts
SEAM_TYPE(PlServiceType) SEAM_VALUE(PlServiceType_User) SEAM_VALUE(PlServiceType_System)
SEAM_TYPE(PlSharedFontType)
SEAM_VALUE(PlSharedFontType_Standard) SEAM_VALUE(PlSharedFontType_ChineseSimplified)
SEAM_VALUE(PlSharedFontType_ExtChineseSimplified) SEAM_VALUE(PlSharedFontType_ChineseTraditional)
SEAM_VALUE(PlSharedFontType_KO) SEAM_VALUE(PlSharedFontType_NintendoExt) SEAM_VALUE(PlSharedFontType_Total)
SEAM_TYPE(PlFontData) SEAM_LAYOUT(PlFontData)
SEAM_FIELD_AT(PlFontData, type) SEAM_FIELD_AT(PlFontData, offset) SEAM_FIELD_AT(PlFontData, size)
SEAM_FIELD_AT(PlFontData, address)
SEAM_ENTITY(plInitialize) SEAM_ENTITY(plExit) SEAM_ENTITY(plGetSharedFontByType)

// ---------------------------------------------------------------- system settings
SEAM_TYPE(SetLanguage)
SEAM_VALUE(SetLanguage_JA) SEAM_VALUE(SetLanguage_ENUS) SEAM_VALUE(SetLanguage_FR) SEAM_VALUE(SetLanguage_DE)
SEAM_VALUE(SetLanguage_IT) SEAM_VALUE(SetLanguage_ES) SEAM_VALUE(SetLanguage_ZHCN) SEAM_VALUE(SetLanguage_KO)
SEAM_VALUE(SetLanguage_NL) SEAM_VALUE(SetLanguage_PT) SEAM_VALUE(SetLanguage_RU) SEAM_VALUE(SetLanguage_ZHTW)
SEAM_VALUE(SetLanguage_ENGB) SEAM_VALUE(SetLanguage_FRCA) SEAM_VALUE(SetLanguage_ES419) SEAM_VALUE(SetLanguage_ZHHANS)
SEAM_VALUE(SetLanguage_ZHHANT) SEAM_VALUE(SetLanguage_PTBR) SEAM_VALUE(SetLanguage_Total)
SEAM_ENTITY(setsysInitialize) SEAM_ENTITY(setsysExit) SEAM_ENTITY(setInitialize) SEAM_ENTITY(setExit)
SEAM_ENTITY(setGetSystemLanguage) SEAM_ENTITY(setMakeLanguage)

// ---------------------------------------------------------------- processes
SEAM_ENTITY(pmdmntInitialize) SEAM_ENTITY(pmdmntExit) SEAM_ENTITY(pmdmntGetProcessId)
SEAM_ENTITY(pmdmntGetApplicationProcessId)

// ---------------------------------------------------------------- power, temperatures, clocks, time
SEAM_TYPE(PsmChargerType)
SEAM_VALUE(PsmChargerType_Unconnected) SEAM_VALUE(PsmChargerType_EnoughPower) SEAM_VALUE(PsmChargerType_LowPower)
SEAM_VALUE(PsmChargerType_NotSupported)
SEAM_ENTITY(psmInitialize) SEAM_ENTITY(psmExit) SEAM_ENTITY(psmGetBatteryChargePercentage) SEAM_ENTITY(psmGetChargerType)
SEAM_TYPE(TsLocation) SEAM_VALUE(TsLocation_Internal) SEAM_VALUE(TsLocation_External)
SEAM_ENTITY(tsInitialize) SEAM_ENTITY(tsExit) SEAM_ENTITY(tsGetTemperature) SEAM_ENTITY(tsGetTemperatureMilliC)
SEAM_TYPE(PcvModule) SEAM_VALUE(PcvModule_CpuBus) SEAM_VALUE(PcvModule_GPU) SEAM_VALUE(PcvModule_EMC)
SEAM_TYPE(PcvModuleId) SEAM_VALUE(PcvModuleId_CpuBus) SEAM_VALUE(PcvModuleId_GPU) SEAM_VALUE(PcvModuleId_EMC)
SEAM_TYPE(ClkrstSession) SEAM_LAYOUT(ClkrstSession) SEAM_FIELD_AT(ClkrstSession, s)
SEAM_ENTITY(clkrstInitialize) SEAM_ENTITY(clkrstExit) SEAM_ENTITY(clkrstOpenSession) SEAM_ENTITY(clkrstCloseSession)
SEAM_ENTITY(clkrstGetClockRate) SEAM_ENTITY(pcvInitialize) SEAM_ENTITY(pcvExit) SEAM_ENTITY(pcvGetClockRate)
SEAM_TYPE(TimeType)
SEAM_VALUE(TimeType_UserSystemClock) SEAM_VALUE(TimeType_NetworkSystemClock) SEAM_VALUE(TimeType_LocalSystemClock)
SEAM_VALUE(TimeType_Default)
SEAM_TYPE(TimeCalendarTime) SEAM_LAYOUT(TimeCalendarTime) SEAM_FIELD_AT(TimeCalendarTime, year)
SEAM_FIELD_AT(TimeCalendarTime, month) SEAM_FIELD_AT(TimeCalendarTime, day) SEAM_FIELD_AT(TimeCalendarTime, hour)
SEAM_FIELD_AT(TimeCalendarTime, minute) SEAM_FIELD_AT(TimeCalendarTime, second) SEAM_FIELD_AT(TimeCalendarTime, pad)
SEAM_TYPE(TimeCalendarAdditionalInfo) SEAM_LAYOUT(TimeCalendarAdditionalInfo)
SEAM_FIELD_AT(TimeCalendarAdditionalInfo, wday) SEAM_FIELD_AT(TimeCalendarAdditionalInfo, yday)
SEAM_FIELD_AT(TimeCalendarAdditionalInfo, timezoneName) SEAM_FIELD_AT(TimeCalendarAdditionalInfo, DST)
SEAM_FIELD_AT(TimeCalendarAdditionalInfo, offset)
SEAM_TYPE(TimeLocationName) SEAM_LAYOUT(TimeLocationName) SEAM_FIELD_AT(TimeLocationName, name)
SEAM_ENTITY(timeInitialize) SEAM_ENTITY(timeExit) SEAM_ENTITY(timeGetCurrentTime) SEAM_ENTITY(timeGetDeviceLocationName)
SEAM_ENTITY(timeToCalendarTimeWithMyRule)

// ---------------------------------------------------------------- display
SEAM_TYPE(ViServiceType)
SEAM_VALUE(ViServiceType_Default) SEAM_VALUE(ViServiceType_Application) SEAM_VALUE(ViServiceType_System)
SEAM_VALUE(ViServiceType_Manager)
SEAM_TYPE(ViScalingMode)
SEAM_VALUE(ViScalingMode_None) SEAM_VALUE(ViScalingMode_FitToLayer) SEAM_VALUE(ViScalingMode_PreserveAspectRatio)
SEAM_TYPE(ViLayerStack)
SEAM_VALUE(ViLayerStack_Default) SEAM_VALUE(ViLayerStack_Lcd) SEAM_VALUE(ViLayerStack_Screenshot)
SEAM_VALUE(ViLayerStack_Recording) SEAM_VALUE(ViLayerStack_LastFrame) SEAM_VALUE(ViLayerStack_Arbitrary)
SEAM_VALUE(ViLayerStack_ApplicationForDebug) SEAM_VALUE(ViLayerStack_Null)
SEAM_TYPE(ViLayerFlags) SEAM_VALUE(ViLayerFlags_Default)
SEAM_TYPE(ViDisplay) SEAM_LAYOUT(ViDisplay) SEAM_FIELD_AT(ViDisplay, display_id) SEAM_FIELD_AT(ViDisplay, display_name)
SEAM_FIELD_AT(ViDisplay, initialized) SEAM_TYPE(ViDisplayName) SEAM_LAYOUT(ViDisplayName)
SEAM_FIELD_AT(ViDisplayName, data)
SEAM_TYPE(ViLayer) SEAM_LAYOUT(ViLayer) SEAM_FIELD_AT(ViLayer, layer_id) SEAM_FIELD_AT(ViLayer, igbp_binder_obj_id)
SEAM_FIELD(ViLayer, initialized) SEAM_FIELD(ViLayer, stray_layer)
SEAM_ENTITY(viInitialize) SEAM_ENTITY(viExit) SEAM_ENTITY(viOpenDisplay) SEAM_ENTITY(viCloseDisplay)
SEAM_ENTITY(viGetDisplayVsyncEvent) SEAM_ENTITY(viCreateManagedLayer) SEAM_ENTITY(viDestroyManagedLayer)
SEAM_ENTITY(viCreateLayer) SEAM_ENTITY(viSetLayerScalingMode) SEAM_ENTITY(viGetZOrderCountMax) SEAM_ENTITY(viSetLayerZ)
SEAM_ENTITY(viSetLayerSize) SEAM_ENTITY(viSetLayerPosition) SEAM_ENTITY(viGetSession_IManagerDisplayService)

// ---------------------------------------------------------------- framebuffers
SEAM_VALUE(PIXEL_FORMAT_RGBA_4444)
SEAM_TYPE(NWindow) SEAM_TYPE(Framebuffer)
SEAM_FIELD(Framebuffer, fb_size)
SEAM_ENTITY(nwindowCreateFromLayer) SEAM_ENTITY(nwindowClose) SEAM_ENTITY(framebufferCreate)
SEAM_ENTITY(framebufferClose) SEAM_ENTITY(framebufferBegin) SEAM_ENTITY(framebufferEnd)

// ---------------------------------------------------------------- loader and the rest
SEAM_ENTITY(envSetNextLoad) SEAM_ENTITY(envGetLoaderInfo)
SEAM_ENTITY(appletMainLoop)
SEAM_ENTITY(fatalThrow)
SEAM_ENTITY(decode_utf8)
SEAM_ENTITY(armGetSystemTick)

// ---------------------------------------------------------------- what the seam adds to libnx
// Its own type on each side; what the framework relies on is the same.
SEAM_LINE("clock SystemClock: duration ", spell<SystemClock::duration>(),
          " steady ", SystemClock::is_steady ? "yes" : "no")
