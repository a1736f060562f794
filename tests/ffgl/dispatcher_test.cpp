// The dispatcher driven through plugMain as a host drives it, with a small probe plugin registered
// in this process. Every TEST runs in its own process (CTest), so the process-wide states (range
// mode, GL loader state) start fresh in each.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffgl/ffgl_exports.h"
#include "ffgl/ffgl_plugin.h"
#include "ffgl/ffgl_registration.h"

// Checks the reply to plugMain function codes value by value, from parameter queries to instance
// calls and shutdown. A static initialiser registers the probe, then each test sends codes with an
// input union and either a null id, for global queries, or the id that instantiate() returned.
// whole() turns a reply into one pointer-wide number, so that a failure, a null and a plain number
// can be compared the same way. The probe keeps what reaches it in public members, and
// process-wide counters record the loader and hook runs. Tests that count those runs or expect the
// range mode to be off need a process in which nothing ran before them.
FX_FFGL_DEFINE_EXPORTS()

namespace fx {
namespace {

// Counts loader runs, so a test can tell a remembered outcome from a repeated load: the refusals
// look alike from outside, the count does not.
int gLoaderCalls = 0;
// Must be set to false before the first instantiation of the process to have an effect, because
// the outcome of that first load is kept.
bool gLoaderAnswer = true;
bool glLoader() {
    ++gLoaderCalls;
    return gLoaderAnswer;
}
// Goes up once per FF_DEINITIALISE that reaches the hook; the last test expects 1 and then 2.
int gDeinitCalls = 0;
FFResult deinitHook() {
    ++gDeinitCalls;
    return FF_SUCCESS;
}

// Host indices of the probe.
enum : uint32_t { kLevel = 0, kLabel = 1, kMode = 2, kPath = 3, kStrict = 4, kProbeCount = 5 };
// A value the probe's float setter throws on, to show nothing escapes plugMain.
constexpr float kThrowValue = 123.0f;

// One parameter of each kind the queries tell apart: a ranged and grouped float, a text, an option
// list, a file and a boolean. The setters store what they receive unchanged, so a difference
// between the value sent and the value held can only arise on the way through plugMain.
class ProbePlugin : public CFFGLPlugin {
public:
    ProbePlugin() : CFFGLPlugin(false) {
        // One required and one allowed input: both input-frame caps answer 1, and input index 1 is
        // already past the end in the misuse table.
        setMinInputs(1);
        setMaxInputs(1);
        setParamInfoFloat(kLevel, "Level", FF_TYPE_STANDARD, 0.25f);
        // Deliberately unlike 0 to 1, which a failed range query reports, so the range test can
        // tell a real answer from the fallback.
        setParamRange(kLevel, -2.0f, 8.0f);
        // Ten characters long; the limits 3, 10 and 11 in the group text test are chosen around
        // that length.
        setParamGroup(kLevel, "Main Group");
        setTextParamInfo(kLabel, "Label", FF_TYPE_TEXT, "hello");
        // The count of 3 makes element 3 the first bad index, and the default 1.0 is the value of
        // element "B".
        setOptionParamInfo(kMode, "Mode", 3, 1.0f);
        setParamElementInfo(kMode, 0, "A", 0.0f);
        setParamElementInfo(kMode, 1, "B", 1.0f);
        setParamElementInfo(kMode, 2, "C", 2.0f);
        std::vector<std::string> ext{"xml"};
        setFileParamInfo(kPath, "Path", ext, "");
        setParamInfoBool(kStrict, "Strict", FF_TYPE_BOOLEAN, false);
    }
    // The throw comes before the index check and the store, so the throw value raises for any
    // index and leaves the old value in place. The exact comparison works because 123 has an exact
    // float form and travels as bits.
    FFResult setFloatParameter(uint32_t index, float v) override {
        if (v == kThrowValue) throw std::runtime_error("probe");
        if (index >= kProbeCount) return FF_FAIL;
        floats[index] = v;
        return FF_SUCCESS;
    }
    // A getter has no way to report failure: a bad index reads 0, the same as a stored zero. The
    // failure expected for "get past end" therefore has to come from the dispatcher.
    float getFloatParameter(uint32_t index) override { return index < kProbeCount ? floats[index] : 0.0f; }
    // Null is turned into an empty text here, since assigning a null pointer to std::string is
    // undefined. The test that sends a null text relies on this.
    FFResult setTextParameter(uint32_t index, const char* v) override {
        if (index >= kProbeCount) return FF_FAIL;
        texts[index] = v ? v : "";
        return FF_SUCCESS;
    }
    // The pointer leads into the instance's own string, so it holds only until that text is set
    // again or the instance is destroyed.
    const char* getTextParameter(uint32_t index) override { return index < kProbeCount ? texts[index].c_str() : ""; }
    // Never looks at the frame it is given, which lets a test pass made-up textures and run
    // without a GL context.
    FFResult processOpenGL(const ProcessOpenGLStruct*) override {
        ++frames;
        return FF_SUCCESS;
    }
    // The base initialisation runs even when a failure is wanted, so failInit imitates a plugin
    // that fails after its base part has been set up.
    FFResult initGL(const FFGLViewportStruct* vp) override {
        CFFGLPlugin::initGL(vp);
        return failInit ? FF_FAIL : FF_SUCCESS;
    }
    FFResult deInitGL() override {
        ++deinits;
        return FF_SUCCESS;
    }
    // Starts at zero, so the 0.25 and 1.0 found right after instantiation must have come through
    // setFloatParameter.
    float floats[kProbeCount] = {};
    std::string texts[kProbeCount];
    int frames = 0;
    int deinits = 0;
    // Static because it has to be set before the instance it affects exists: initGL runs inside
    // the FF_INSTANTIATE_GL call.
    static inline bool failInit = false;
};

// Ownership leaves with the out pointer; nothing in the probe deletes the instance.
FFResult probeFactory(CFFGLPlugin** out) {
    *out = new ProbePlugin();
    return FF_SUCCESS;
}

// The lambda is called on the spot to initialise a namespace-scope constant, so the plugin is
// registered before any test body calls plugMain.
const bool kRegistered = [] {
    PluginRegistration reg{};
    // The name has 26 characters for a 16-byte field, so the identity test can see it cut to
    // "Probe Plugin Nam".
    reg.info = makePluginInfo(2, 1, "prbX", "Probe Plugin Name Too Long", FF_EFFECT);
    reg.extendedInfo = PluginExtendedInfoStruct{3, 4, "probe", "about", 0, nullptr};
    reg.factory = &probeFactory;
    reg.deinitialise = &deinitHook;
    reg.glLoader = &glLoader;
    registerPlugin(reg);
    return true;
}();

// ---- helpers: a host's view ----
const uintptr_t kFailPtr = 0xFFFFFFFFu;
// Reads the union through its pointer member to get the full width. Reading the 32-bit number
// instead would hide leftover bytes in the upper half of a 64-bit reply.
uintptr_t whole(FFMixed m) { return reinterpret_cast<uintptr_t>(m.PointerValue); }

// A refusal comes back as the pointer 0xFFFFFFFF, not as null, so a caller that wants to know
// whether it got an instance has to compare with kFailPtr.
FFInstanceID instantiate() {
    FFGLViewportStruct vp{0, 0, 64, 48};
    return plugMain(FF_INSTANTIATE_GL, mixedPointer(&vp), nullptr).PointerValue;
}

// The order matters: name, type and parameter queries come first, and FF_INITIALISE_V2 is sent
// only after they have been answered. Moving it up would leave the on-demand path untested.
TEST(Dispatcher, IdentityAndGlobalQueriesWorkBeforeInitialise) {
    auto* info = static_cast<const PluginInfoStruct*>(plugMain(FF_GET_INFO, mixedNumber(0), nullptr).PointerValue);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->APIMajorVersion, 2u);
    EXPECT_EQ(info->APIMinorVersion, 1u);
    // Built with an explicit length because the field is four bare characters; reading it as a C
    // string could run on into the next field.
    EXPECT_EQ(std::string(info->PluginUniqueID, 4), "prbX");
    // 16 bytes, no terminator, cut, not overrun into the type field.
    EXPECT_EQ(std::string(info->PluginName, 16), "Probe Plugin Nam");
    EXPECT_EQ(info->PluginType, FF_EFFECT);
    // No initialise call: the parameter list is built on demand.
    EXPECT_EQ(whole(plugMain(FF_GET_NUM_PARAMETERS, mixedNumber(0), nullptr)), kProbeCount);
    EXPECT_STREQ(static_cast<const char*>(plugMain(FF_GET_PARAMETER_NAME, mixedNumber(kMode), nullptr).PointerValue), "Mode");
    EXPECT_EQ(whole(plugMain(FF_INITIALISE_V2, mixedNumber(0), nullptr)), FF_SUCCESS);
    auto* ext = static_cast<const PluginExtendedInfoStruct*>(plugMain(FF_GET_EXTENDED_INFO, mixedNumber(0), nullptr).PointerValue);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->PluginMajorVersion, 3u);
    EXPECT_STREQ(ext->Description, "probe");
}

// Each row goes out with a null instance, so the answers must come from the parameter list alone.
// Float defaults are expected as bit patterns: 0.25 is 0x3E800000, not a number converted to 0.
TEST(Dispatcher, GlobalAnswersAreWholeUnions) {
    struct Row {
        uint32_t code;
        uint32_t input;
        uintptr_t expected;  // the full 8 bytes: a number must leave the upper half zero
    } rows[] = {
        {FF_GET_PLUGIN_CAPS, FF_CAP_SET_TIME, FF_FALSE},  // unless a plugin says its frames follow it
        {FF_GET_PLUGIN_CAPS, FF_CAP_MINIMUM_INPUT_FRAMES, 1},
        {FF_GET_PLUGIN_CAPS, FF_CAP_MAXIMUM_INPUT_FRAMES, 1},
        {FF_GET_PLUGIN_CAPS, FF_CAP_TOP_LEFT_TEXTURE_ORIENTATION, FF_FALSE},
        {FF_GET_PLUGIN_CAPS, FF_CAP_PROCESS_OPENGL, FF_FALSE},  // retired in FFGL 2, answered as FFGL 2 plugins do
        {FF_GET_PLUGIN_CAPS, 3, FF_FALSE},    // CPU frames: none
        {FF_GET_PLUGIN_CAPS, 999, FF_FALSE},  // unknown caps answer false, not fail
        {FF_GET_PARAMETER_TYPE, kLabel, FF_TYPE_TEXT},
        {FF_GET_PARAMETER_TYPE, kPath, FF_TYPE_FILE},
        {FF_GET_PARAMETER_DEFAULT, kLevel, floatBits(0.25f)},
        {FF_GET_PARAMETER_DEFAULT, kMode, floatBits(1.0f)},
        {FF_GET_PARAMETER_USAGE, kStrict, FF_USAGE_STANDARD},  // set for booleans too
        {FF_GET_NUM_PARAMETER_ELEMENTS, kLevel, 1},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kMode, 3},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kStrict, 0},
        {FF_GET_NUM_PARAMETER_ELEMENTS, kPath, 0},
        {FF_GET_PARAMETER_VISIBILITY, kLevel, 1},
        {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, kPath, 1},
        {FF_GET_NUM_FILE_PARAMETER_EXTENSIONS, kLevel, 0},
        {FF_GET_NUM_ELEMENT_SEPARATORS, kMode, 0},
    };
    // The code and input are printed on a mismatch, since the failing source line is the same for
    // each row.
    for (const Row& r : rows)
        EXPECT_EQ(whole(plugMain(r.code, mixedNumber(r.input), nullptr)), r.expected) << "code " << r.code << " input " << r.input;
}

TEST(Dispatcher, MisuseAnswersTheDocumentedFailure) {
    FFInstanceID inst = instantiate();
    // Fatal on purpose: without a live instance the kValid rows would fail for lack of an id, and
    // so would pass without testing the codes, indices and null pointers they are about.
    ASSERT_NE(whole(mixedPointer(inst)), kFailPtr);
    ASSERT_NE(inst, nullptr);
    int bogusObject = 0;
    FFInstanceID bogus = &bogusObject;  // never handed out: must not be dereferenced
    // kNone sends a null id and kBogus a non-null one that was never issued, so a mere null check
    // in the dispatcher is not enough to pass the table.
    enum Who { kNone, kValid, kBogus };
    // The first two differ only in how a host reads the reply, as a number or as a pointer; both
    // are compared with the same bit pattern. Only kAnswerNull expects something else.
    enum Expect { kAnswerFail, kAnswerFailPtr, kAnswerNull };
    struct Row {
        const char* what;
        uint32_t code;
        FFMixed input;
        Who who;
        Expect expect;
    } rows[] = {
        {"retired initialise", 1, mixedNumber(0), kNone, kAnswerFail},
        {"retired process frame", 3, mixedNumber(0), kValid, kAnswerFail},
        {"retired instantiate", 11, mixedNumber(0), kNone, kAnswerFail},
        {"retired deinstantiate", 12, mixedNumber(0), kValid, kAnswerFail},
        {"retired process copy", 14, mixedNumber(0), kValid, kAnswerFail},
        {"unassigned 24", 24, mixedNumber(0), kValid, kAnswerFail},
        {"unassigned 30", 30, mixedNumber(0), kNone, kAnswerFail},
        {"next free code", 52, mixedNumber(0), kValid, kAnswerFail},
        {"far code", 0xFFFFu, mixedNumber(0), kNone, kAnswerFail},
        {"display without instance", FF_GET_PARAMETER_DISPLAY, mixedNumber(0), kNone, kAnswerFailPtr},
        {"display with unknown id", FF_GET_PARAMETER_DISPLAY, mixedNumber(0), kBogus, kAnswerFailPtr},
        {"get without instance", FF_GET_PARAMETER, mixedNumber(0), kNone, kAnswerFail},
        {"get with unknown id", FF_GET_PARAMETER, mixedNumber(0), kBogus, kAnswerFail},
        {"set without instance", FF_SET_PARAMETER, mixedNumber(0), kNone, kAnswerFail},
        {"input status without instance", FF_GET_INPUT_STATUS, mixedNumber(0), kNone, kAnswerFail},
        {"process without instance", FF_PROCESS_OPENGL, mixedNumber(0), kNone, kAnswerFail},
        {"process with unknown id", FF_PROCESS_OPENGL, mixedNumber(0), kBogus, kAnswerFail},
        {"deinstantiate without instance", FF_DEINSTANTIATE_GL, mixedNumber(0), kNone, kAnswerFail},
        {"deinstantiate unknown id", FF_DEINSTANTIATE_GL, mixedNumber(0), kBogus, kAnswerFail},
        {"time without instance", FF_SET_TIME, mixedNumber(0), kNone, kAnswerFail},
        {"connect without instance", FF_CONNECT, mixedNumber(0), kNone, kAnswerFail},
        {"disconnect without instance", FF_DISCONNECT, mixedNumber(0), kNone, kAnswerFail},
        {"resize without instance", FF_RESIZE, mixedNumber(0), kNone, kAnswerFail},
        {"element value set without instance", FF_SET_PARAMETER_ELEMENT_VALUE, mixedNumber(0), kNone, kAnswerFail},
        {"beat without instance", FF_SET_BEATINFO, mixedNumber(0), kNone, kAnswerFail},
        {"host info without instance", FF_SET_HOSTINFO, mixedNumber(0), kNone, kAnswerFail},
        {"sample rate without instance", FF_SET_SAMPLERATE, mixedNumber(48000), kNone, kAnswerFail},
        {"events without instance", FF_GET_PARAMETER_EVENTS, mixedNumber(0), kNone, kAnswerFail},
        {"enable cap without instance", FF_ENABLE_PLUGIN_CAP, mixedNumber(16), kNone, kAnswerFail},
        {"display name without instance", FF_GET_PARAM_DISPLAY_NAME, mixedNumber(0), kNone, kAnswerFail},
        // one past the end
        {"name past end", FF_GET_PARAMETER_NAME, mixedNumber(kProbeCount), kNone, kAnswerNull},
        {"default past end", FF_GET_PARAMETER_DEFAULT, mixedNumber(kProbeCount), kNone, kAnswerFail},
        {"type past end", FF_GET_PARAMETER_TYPE, mixedNumber(kProbeCount), kNone, kAnswerFail},
        {"elements past end", FF_GET_NUM_PARAMETER_ELEMENTS, mixedNumber(kProbeCount), kNone, kAnswerFail},
        {"visibility past end", FF_GET_PARAMETER_VISIBILITY, mixedNumber(kProbeCount), kNone, kAnswerFail},
        {"usage past end", FF_GET_PARAMETER_USAGE, mixedNumber(kProbeCount), kNone, kAnswerFail},
        {"get past end", FF_GET_PARAMETER, mixedNumber(kProbeCount), kValid, kAnswerFail},
        {"display past end", FF_GET_PARAMETER_DISPLAY, mixedNumber(kProbeCount), kValid, kAnswerFailPtr},
        {"input status past the one input", FF_GET_INPUT_STATUS, mixedNumber(1), kValid, kAnswerFail},
        {"top-left not supported", FF_ENABLE_PLUGIN_CAP, mixedNumber(16), kValid, kAnswerFail},
        // null struct pointers
        {"set null", FF_SET_PARAMETER, mixedPointer(nullptr), kValid, kAnswerFail},
        {"process null", FF_PROCESS_OPENGL, mixedPointer(nullptr), kValid, kAnswerFail},
        {"time null", FF_SET_TIME, mixedPointer(nullptr), kValid, kAnswerFail},
        {"resize null", FF_RESIZE, mixedPointer(nullptr), kValid, kAnswerFail},
        {"element value set null", FF_SET_PARAMETER_ELEMENT_VALUE, mixedPointer(nullptr), kValid, kAnswerFail},
        {"beat null", FF_SET_BEATINFO, mixedPointer(nullptr), kValid, kAnswerFail},
        {"host info null", FF_SET_HOSTINFO, mixedPointer(nullptr), kValid, kAnswerFail},
        {"events null", FF_GET_PARAMETER_EVENTS, mixedPointer(nullptr), kValid, kAnswerFail},
        {"display name null", FF_GET_PARAM_DISPLAY_NAME, mixedPointer(nullptr), kValid, kAnswerFail},
        {"element name null", FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(nullptr), kNone, kAnswerNull},
        {"element value null", FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(nullptr), kNone, kAnswerFail},
        {"range null", FF_GET_RANGE, mixedPointer(nullptr), kNone, kAnswerFail},
        {"thumbnail null", FF_GET_THUMBNAIL, mixedPointer(nullptr), kNone, kAnswerFail},
        {"extension null", FF_GET_FILE_PARAMETER_EXTENSION, mixedPointer(nullptr), kNone, kAnswerNull},
        {"separator null", FF_GET_SEPARATOR_ELEMENT_INDEX, mixedPointer(nullptr), kNone, kAnswerFail},
        {"group null", FF_GET_PARAM_GROUP, mixedPointer(nullptr), kNone, kAnswerFail},
        {"instantiate null viewport", FF_INSTANTIATE_GL, mixedPointer(nullptr), kNone, kAnswerFailPtr},
    };
    for (const Row& r : rows) {
        // Rows run in order against one shared instance, so a row that damaged or released it
        // would also disturb the kValid rows after it.
        FFInstanceID id = r.who == kValid ? inst : r.who == kBogus ? bogus : nullptr;
        const uintptr_t got = whole(plugMain(r.code, r.input, id));
        const uintptr_t want = r.expect == kAnswerNull ? 0 : kFailPtr;  // FF_FAIL with a zero upper half
        EXPECT_EQ(got, want) << r.what;
    }
    // The instance survived all of it.
    EXPECT_EQ(whole(plugMain(FF_GET_INPUT_STATUS, mixedNumber(0), inst)), FF_INPUT_INUSE);
    // Success here also shows that the earlier de-instantiations with a null or unknown id did not
    // remove this instance.
    EXPECT_EQ(whole(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), inst)), FF_SUCCESS);
}

TEST(Dispatcher, StructQueriesWithBadIndicesAnswerNoValue) {
    // The option has elements 0 to 2, so 3 is the first index past the end; element 2 is asked for
    // below to show the last valid one still answers.
    GetParameterElementNameStruct badElement{kMode, 3};
    EXPECT_EQ(plugMain(FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(&badElement), nullptr).PointerValue, nullptr);
    GetParameterElementValueStruct badValue{kMode, 3};
    EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER_ELEMENT_VALUE, mixedPointer(&badValue), nullptr)), kFailPtr);
    GetParameterElementNameStruct goodElement{kMode, 2};
    EXPECT_STREQ(static_cast<const char*>(plugMain(FF_GET_PARAMETER_ELEMENT_NAME, mixedPointer(&goodElement), nullptr).PointerValue), "C");
    GetFileParameterExtensionStruct ext{kPath, 0};
    EXPECT_STREQ(static_cast<const char*>(plugMain(FF_GET_FILE_PARAMETER_EXTENSION, mixedPointer(&ext), nullptr).PointerValue), "xml");
    GetFileParameterExtensionStruct extPast{kPath, 1};
    EXPECT_EQ(plugMain(FF_GET_FILE_PARAMETER_EXTENSION, mixedPointer(&extPast), nullptr).PointerValue, nullptr);
    // The index 0 is fine in itself; the query fails because the parameter is not a file parameter
    // and has no extensions.
    GetFileParameterExtensionStruct notFile{kLevel, 0};
    EXPECT_EQ(plugMain(FF_GET_FILE_PARAMETER_EXTENSION, mixedPointer(&notFile), nullptr).PointerValue, nullptr);
    // Starts at 7 by 9 so that the zeros checked below prove the failed query cleared the size
    // instead of leaving it alone.
    GetThumbnailStruct thumb{7, 9, nullptr};
    EXPECT_EQ(whole(plugMain(FF_GET_THUMBNAIL, mixedPointer(&thumb), nullptr)), kFailPtr);
    EXPECT_EQ(thumb.width, 0u);
    EXPECT_EQ(thumb.height, 0u);
    // A sentinel in a one-byte buffer: a bad parameter index must fail without writing even where
    // there is room.
    char byte = 'X';
    GetStringStruct groupPast{kProbeCount, {&byte, 1}};
    EXPECT_EQ(whole(plugMain(FF_GET_PARAM_GROUP, mixedPointer(&groupPast), nullptr)), kFailPtr);
    EXPECT_EQ(byte, 'X');
}

TEST(Dispatcher, GroupTextRespectsTheHostLimit) {
    struct Row {
        uint32_t maxToWrite;
        const char* expected;  // bytes the plugin wrote, then the untouched sentinel
    } rows[] = {
        {3, "Mai#"},           // cut, no terminator, nothing past the limit
        {10, "Main Group#"},   // exactly the length: no room for a terminator, none written
        {11, "Main Group"},    // room: terminated inside the limit
    };
    for (const Row& r : rows) {
        char buf[32];
        // '#' does not occur in the group name, so a byte the plugin wrote can be told from one it
        // left alone.
        std::memset(buf, '#', sizeof buf);
        GetStringStruct q{kLevel, {buf, r.maxToWrite}};
        EXPECT_EQ(whole(plugMain(FF_GET_PARAM_GROUP, mixedPointer(&q), nullptr)), FF_SUCCESS);
        // Compares a fixed number of bytes, because a cut text has no terminator to stop at. With
        // limit 3 it reads four bytes, "Mai" and the untouched '#'; with limit 11 it reads the ten
        // letters.
        EXPECT_EQ(std::string(buf, std::strlen(r.expected)), r.expected) << r.maxToWrite;
        // Looks past the limit, at index 4, 11 and 12 for the three rows, all inside the 32-byte
        // buffer.
        EXPECT_EQ(buf[r.maxToWrite + 1], '#');
    }
    char buf[4] = {'#', '#', '#', '#'};
    // A limit of zero is a failure even though the parameter has a group, unlike the missing group
    // below, which is a success.
    GetStringStruct zero{kLevel, {buf, 0}};
    EXPECT_EQ(whole(plugMain(FF_GET_PARAM_GROUP, mixedPointer(&zero), nullptr)), kFailPtr);
    GetStringStruct empty{kLabel, {buf, 4}};  // no group: success, an empty text
    EXPECT_EQ(whole(plugMain(FF_GET_PARAM_GROUP, mixedPointer(&empty), nullptr)), FF_SUCCESS);
    EXPECT_EQ(buf[0], '\0');
}

TEST(Dispatcher, ValuesTravelAsFloatBitsAndTextsAsPointers) {
    FFInstanceID inst = instantiate();
    // The id is a void pointer to the CFFGLPlugin base, so it is cast to that type first and only
    // then down to the probe. Going straight to ProbePlugin would be right only if both share one
    // address.
    auto* probe = static_cast<ProbePlugin*>(static_cast<CFFGLPlugin*>(inst));
    // Defaults were fed through the setters at instantiation.
    EXPECT_EQ(probe->floats[kLevel], 0.25f);
    EXPECT_EQ(probe->floats[kMode], 1.0f);
    EXPECT_EQ(probe->texts[kLabel], "hello");
    EXPECT_EQ(probe->texts[kPath], "");
    EXPECT_STREQ(static_cast<const char*>(plugMain(FF_GET_PARAMETER_DEFAULT, mixedNumber(kLabel), nullptr).PointerValue), "hello");

    // Compared as bits because 0.0 and -0.0 are equal as floats, and a lost sign would go unseen.
    // Negative values set bit 31, which would show a sign extension into the upper half; 1e-45 is
    // the smallest subnormal, bit pattern 1. Values outside the range of -2 to 8 must pass
    // unclamped as well.
    for (float v : {0.0f, -0.0f, 1.5f, -7.25f, 3.4e38f, 1e-45f}) {
        SetParameterStruct set{kLevel, mixedNumber(floatBits(v))};
        EXPECT_EQ(whole(plugMain(FF_SET_PARAMETER, mixedPointer(&set), inst)), FF_SUCCESS);
        EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER, mixedNumber(kLevel), inst)), floatBits(v)) << v;
    }
    SetParameterStruct text{kLabel, mixedPointer("words")};
    EXPECT_EQ(whole(plugMain(FF_SET_PARAMETER, mixedPointer(&text), inst)), FF_SUCCESS);
    EXPECT_STREQ(static_cast<const char*>(plugMain(FF_GET_PARAMETER, mixedNumber(kLabel), inst).PointerValue), "words");
    SetParameterStruct nullText{kLabel, mixedPointer(nullptr)};
    EXPECT_EQ(whole(plugMain(FF_SET_PARAMETER, mixedPointer(&nullText), inst)), FF_SUCCESS);
    EXPECT_EQ(probe->texts[kLabel], "");

    // An exception inside the plugin becomes FF_FAIL.
    SetParameterStruct boom{kLevel, mixedNumber(floatBits(kThrowValue))};
    EXPECT_EQ(whole(plugMain(FF_SET_PARAMETER, mixedPointer(&boom), inst)), kFailPtr);

    // Time, beat, connect: stored on the base.
    EXPECT_EQ(probe->hostTime(), 0.0);  // defined before the first FF_SET_TIME
    EXPECT_EQ(probe->hostBpm(), 120.0f);
    // Time travels as a pointer to a double, unlike a parameter value, which is packed into the
    // union as float bits.
    double t = 12.5;
    EXPECT_EQ(whole(plugMain(FF_SET_TIME, mixedPointer(&t), inst)), FF_SUCCESS);
    EXPECT_EQ(probe->hostTime(), 12.5);
    SetBeatinfoStruct beat{128.0f, 0.75f};
    EXPECT_EQ(whole(plugMain(FF_SET_BEATINFO, mixedPointer(&beat), inst)), FF_SUCCESS);
    EXPECT_EQ(probe->hostBpm(), 128.0f);
    EXPECT_EQ(probe->hostBarPhase(), 0.75f);
    // No FF_CONNECT is sent in this test, so the change to connected further down can come only
    // from the frame call.
    EXPECT_FALSE(probe->connected());
    FFGLTextureStruct tex{64, 48, 64, 48, 1};
    FFGLTextureStruct* texs[1] = {&tex};
    ProcessOpenGLStruct frame{1, texs, 0};
    EXPECT_EQ(whole(plugMain(FF_PROCESS_OPENGL, mixedPointer(&frame), inst)), FF_SUCCESS);
    EXPECT_TRUE(probe->connected());  // connected automatically before the first frame
    EXPECT_EQ(probe->frames, 1);
    // From here on probe points at a destroyed object and must not be used; inst serves below only
    // as a number to look up.
    EXPECT_EQ(whole(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), inst)), FF_SUCCESS);
    // The id is gone: a late call is refused instead of touching freed memory.
    EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER, mixedNumber(kLevel), inst)), kFailPtr);
    EXPECT_EQ(whole(plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), inst)), kFailPtr);
}

TEST(Dispatcher, EventsCountThenConsume) {
    FFInstanceID inst = instantiate();
    auto* probe = static_cast<CFFGLPlugin*>(inst);
    // Raised for the option first and the level second, against parameter order, so the partial
    // read below shows that events come out by index and not by time of raising.
    probe->raiseParamEvent(kMode, FF_EVENT_FLAG_VALUE);
    probe->raiseParamEvent(kMode, FF_EVENT_FLAG_DISPLAY_NAME);  // merges
    probe->raiseParamEvent(kLevel, FF_EVENT_FLAG_VISIBILITY);
    // A null array asks only for the number of pending events and consumes none, which is why both
    // are still there for the next call. The three raises count as 2 because the two on the option
    // share one entry.
    GetParamEventsStruct count{0, nullptr};
    EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER_EVENTS, mixedPointer(&count), inst)), FF_SUCCESS);
    EXPECT_EQ(count.numEvents, 2u);
    ParamEventStruct events[4] = {};
    // numEvents works both ways: the room in the array going in, the number written coming out.
    GetParamEventsStruct take{1, events};  // room for one: the first in parameter order
    EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER_EVENTS, mixedPointer(&take), inst)), FF_SUCCESS);
    ASSERT_EQ(take.numEvents, 1u);
    EXPECT_EQ(events[0].ParameterNumber, kLevel);
    EXPECT_EQ(events[0].eventFlags, FF_EVENT_FLAG_VISIBILITY);
    // Only the event just delivered was consumed; the other one stayed pending with both flags
    // intact. It overwrites events[0], which still held the level event.
    GetParamEventsStruct rest{4, events};
    EXPECT_EQ(whole(plugMain(FF_GET_PARAMETER_EVENTS, mixedPointer(&rest), inst)), FF_SUCCESS);
    ASSERT_EQ(rest.numEvents, 1u);
    EXPECT_EQ(events[0].ParameterNumber, kMode);
    EXPECT_EQ(events[0].eventFlags, FF_EVENT_FLAG_VALUE | FF_EVENT_FLAG_DISPLAY_NAME);
    GetParamEventsStruct again{0, nullptr};
    plugMain(FF_GET_PARAMETER_EVENTS, mixedPointer(&again), inst);
    EXPECT_EQ(again.numEvents, 0u);
    plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), inst);
}

TEST(Dispatcher, RangeQuerySwitchesRangeModeForTheProcess) {
    EXPECT_FALSE(hostRangeMode());
    // The range starts at 5 to 5 so that 0 to 1 afterwards proves the failed query filled it in.
    GetRangeStruct past{kProbeCount, {5.0f, 5.0f}};
    EXPECT_EQ(whole(plugMain(FF_GET_RANGE, mixedPointer(&past), nullptr)), kFailPtr);
    EXPECT_EQ(past.range.min, 0.0f);
    EXPECT_EQ(past.range.max, 1.0f);
    // Even a query that failed on its index switches the mode: asking at all is what counts, not
    // getting an answer.
    EXPECT_TRUE(hostRangeMode());
    GetRangeStruct level{kLevel, {}};
    EXPECT_EQ(whole(plugMain(FF_GET_RANGE, mixedPointer(&level), nullptr)), FF_SUCCESS);
    EXPECT_EQ(level.range.min, -2.0f);
    EXPECT_EQ(level.range.max, 8.0f);
}

TEST(Dispatcher, GlLoaderRunsOncePerProcess) {
    // Both instances are alive at once, so the second load is skipped although the first instance
    // has not been released, and the two ids must differ.
    FFInstanceID a = instantiate();
    FFInstanceID b = instantiate();
    EXPECT_NE(whole(mixedPointer(a)), kFailPtr);
    EXPECT_NE(whole(mixedPointer(b)), kFailPtr);
    EXPECT_NE(a, b);
    EXPECT_EQ(gLoaderCalls, 1);
    plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), a);
    plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), b);
}

TEST(Dispatcher, FailedGlLoadRefusesEveryInstantiation) {
    gLoaderAnswer = false;
    EXPECT_EQ(whole(mixedPointer(instantiate())), kFailPtr);
    gLoaderAnswer = true;  // a later success is not asked for: the failure holds
    EXPECT_EQ(whole(mixedPointer(instantiate())), kFailPtr);
    // Still 1 after two refusals: the second attempt was turned down from the remembered outcome
    // without calling the loader.
    EXPECT_EQ(gLoaderCalls, 1);
}

TEST(Dispatcher, FailedGlInitialisationDeinitialisesAndRefuses) {
    // Makes initGL fail for one instance while the loader succeeds. Unlike a failed load, this
    // must not stick to the process, so the next instantiation is expected to work once the flag
    // is cleared.
    ProbePlugin::failInit = true;
    EXPECT_EQ(whole(mixedPointer(instantiate())), kFailPtr);
    ProbePlugin::failInit = false;
    FFInstanceID ok = instantiate();
    EXPECT_NE(whole(mixedPointer(ok)), kFailPtr);
    plugMain(FF_DEINSTANTIATE_GL, mixedNumber(0), ok);
}

TEST(Dispatcher, DeinitialiseRunsTheHookAndLaterQueriesRebuild) {
    SetLogCallback(nullptr);  // never installed or cleared: no change in behaviour
    EXPECT_EQ(whole(plugMain(FF_INITIALISE_V2, mixedNumber(0), nullptr)), FF_SUCCESS);
    EXPECT_EQ(whole(plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr)), FF_SUCCESS);
    EXPECT_EQ(gDeinitCalls, 1);
    // Asked after de-initialisation and without a new initialise call, so the parameter list has
    // to be built again on demand.
    EXPECT_EQ(whole(plugMain(FF_GET_NUM_PARAMETERS, mixedNumber(0), nullptr)), kProbeCount);
    EXPECT_EQ(whole(plugMain(FF_DEINITIALISE, mixedNumber(0), nullptr)), FF_SUCCESS);
    // The hook runs for the second de-initialisation too, although no FF_INITIALISE_V2 came in
    // between, so a real hook has to bear being called repeatedly.
    EXPECT_EQ(gDeinitCalls, 2);
}

}  // namespace
}  // namespace fx
