/*
 * Turns the set-up text into a SliceSet in one forward walk over its tags. The main loop finds
 * each "<", has the tag scanned into a name and a reused attribute array, runs the rules on an
 * opening tag, then pushes the name on the stack. An element's depth is the stack size before that
 * push and again after its pop, so a slice or vertex list is closed by comparing depths. At most
 * one slice is open at a time; its fields gather in the reader and reach the set when its element
 * ends.
 */
#include "slices/advanced_output.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "slices/c_number.h"

namespace fx {

namespace {

// A repeated closing point lies this close to the first point, in composition px, on each axis.
constexpr double kClosingPointTolerance = 0.001;

// The cast matters where char is signed: bytes of 128 and above, as in UTF-8 names, would
// otherwise be negative and count as blanks.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Slots are overwritten by later tags, so a pointer to a value holds only until the next scan.
struct Attribute {
    std::string_view name;  // as it stands in the text
    std::string value;      // entities decoded
};

// Tells which of the two outline lists receives the "v" elements now being read.
enum class VertexList { none, rect, contour };

// Holds views into the text for element names and the slice kind, so the text must outlive the
// reader. Built for a single run, since nothing resets the counters or the stack.
class Reader {
public:
    Reader(std::string_view text, SliceSet& set) : text_(text), set_(set) { stack_.reserve(kMaxOpenElements); }

    bool run();

private:
    // Scans the tag whose "<" is at `lt`. Returns false when the text ends inside it.
    bool scanTag(size_t lt, size_t& resume, std::string_view& name, bool& opening, bool& selfClosing);
    void applyRules(std::string_view name, bool selfClosing);
    // Takes the depth the element had when it opened.
    void endElement(size_t depth);
    void startSlice(std::string_view kind, size_t depth);
    void sliceParam();
    void vertex();
    void finishSlice();
    const std::string* attribute(std::string_view name) const;

    std::string_view text_;
    SliceSet& set_;
    std::vector<std::string_view> stack_;  // open element names, innermost last
    std::array<Attribute, kMaxTagAttributes> attrs_;
    // Only the first attrCount_ slots belong to the current tag; the rest hold leftovers of
    // earlier ones.
    size_t attrCount_ = 0;
    int32_t screenCounter_ = 0;
    bool screenSetupSeen_ = false;

    bool sliceOpen_ = false;
    // Meaningful only while sliceOpen_ is true, as activeDepth_ is only while active_ is not none.
    size_t sliceDepth_ = 0;
    std::string_view sliceKind_;
    std::string sliceName_;
    int32_t sliceScreen_ = 0;
    bool sliceEnabled_ = true;
    std::vector<float> rectList_;
    std::vector<float> contourList_;
    VertexList active_ = VertexList::none;
    size_t activeDepth_ = 0;
    // These four flags make the first occurrence win; later repeats within the same slice are
    // ignored.
    bool nameTaken_ = false;
    bool enabledTaken_ = false;
    bool rectMet_ = false;
    bool contourMet_ = false;
};

// With a repeated attribute name the first one is returned. The comparison is case-sensitive.
const std::string* Reader::attribute(std::string_view name) const {
    for (size_t i = 0; i < attrCount_; ++i)
        if (attrs_[i].name == name) return &attrs_[i].value;
    return nullptr;
}

bool Reader::run() {
    const size_t n = text_.size();
    size_t pos = 0;
    for (;;) {
        const size_t lt = text_.find('<', pos);
        if (lt == std::string_view::npos || lt + 1 >= n) break;
        const char next = text_[lt + 1];
        // Declarations and comments are skipped whole, so tags written inside a comment never
        // reach the rules or the stack.
        if (next == '?') {
            const size_t end = text_.find("?>", lt + 1);
            if (end == std::string_view::npos) break;
            pos = end + 2;
            continue;
        }
        if (next == '!') {
            if (lt + 3 < n && text_[lt + 2] == '-' && text_[lt + 3] == '-') {
                const size_t end = text_.find("-->", lt + 4);
                if (end == std::string_view::npos) break;
                pos = end + 3;
            } else {
                const size_t end = text_.find('>', lt + 2);
                if (end == std::string_view::npos) break;
                pos = end + 1;
            }
            continue;
        }
        std::string_view name;
        bool opening = true;
        bool selfClosing = false;
        if (!scanTag(lt, pos, name, opening, selfClosing)) break;
        // The rules run before the push, while the top of the stack is still the parent.
        if (opening) {
            applyRules(name, selfClosing);
            if (!selfClosing) {
                if (stack_.size() >= kMaxOpenElements) return false;
                stack_.push_back(name);
            } else {
                // A self-closed element is never pushed, so it ends at once at the depth it was
                // opened with.
                endElement(stack_.size());
            }
        } else if (!stack_.empty()) {
            // The closing tag's name is not compared; it ends the innermost open element. A
            // surplus closing tag on an empty stack is ignored.
            stack_.pop_back();
            endElement(stack_.size());
        }
    }
    // Also reached when the text stops early: finished slices stay, while a slice still open is
    // never added.
    set_.screenCount = screenCounter_;
    return screenSetupSeen_;
}

bool Reader::scanTag(size_t lt, size_t& resume, std::string_view& name, bool& opening, bool& selfClosing) {
    const size_t n = text_.size();
    attrCount_ = 0;
    size_t p = lt + 1;
    if (text_[p] == '/') {
        opening = false;
        ++p;
    }
    const size_t nameStart = p;
    while (p < n && !isBlank(text_[p]) && text_[p] != '/' && text_[p] != '>') ++p;
    name = text_.substr(nameStart, p - nameStart);
    for (;;) {
        while (p < n && isBlank(text_[p])) ++p;
        if (p >= n) return false;
        const char c = text_[p];
        if (c == '>') {
            resume = p + 1;
            return true;
        }
        if (c == '/') {
            selfClosing = true;
            ++p;
            continue;
        }
        const size_t attrStart = p;
        while (p < n && !isBlank(text_[p]) && text_[p] != '/' && text_[p] != '=' && text_[p] != '>') ++p;
        const std::string_view attrName = text_.substr(attrStart, p - attrStart);
        while (p < n && isBlank(text_[p])) ++p;
        if (p >= n || text_[p] != '=') {
            if (attrName.empty()) ++p;
            continue;
        }
        ++p;
        while (p < n && isBlank(text_[p])) ++p;
        if (p >= n) return false;
        const char quote = text_[p];
        // An unquoted value is not stored; scanning resumes at its first character and reads it as
        // another attribute name.
        if (quote != '"' && quote != '\'') continue;
        // Jumping straight to the matching quote lets a value contain ">", "/" or the other kind
        // of quote without ending the tag.
        const size_t close = text_.find(quote, p + 1);
        if (close == std::string_view::npos) return false;
        if (attrCount_ < kMaxTagAttributes) {
            Attribute& a = attrs_[attrCount_++];
            a.name = attrName;
            decodeEntitiesInto(text_.data() + p + 1, text_.data() + close, a.value);
        }
        p = close + 1;
    }
}

// With a slice at depth 5, its Params and InputRect stand at depth 6, and each Param or "v"
// directly below those at depth 7. The depth tests rely on this.
void Reader::applyRules(std::string_view name, bool selfClosing) {
    const size_t depth = stack_.size();
    // A second top-level element has no parent; it is compared by its own name, so a top-level
    // "layers" after a counted screen still starts a slice.
    const std::string_view parent = stack_.empty() ? name : stack_.back();

    if (name == "ScreenSetup") {
        screenSetupSeen_ = true;
        if (const std::string* v = attribute("presetFile")) set_.presetFile = *v;
        return;
    }
    if (name == "CurrentCompositionTextureSize") {
        if (const std::string* v = attribute("width")) set_.compWidth = static_cast<float>(parseCDouble(v->c_str()));
        if (const std::string* v = attribute("height")) set_.compHeight = static_cast<float>(parseCDouble(v->c_str()));
        return;
    }
    if (name == "Screen" && parent == "screens") {
        ++screenCounter_;
        return;
    }
    if (!sliceOpen_) {
        // Any child of "layers" starts a slice, whatever its name, once a screen has been counted.
        // While one is open this is not reached, so slices do not nest.
        if (parent == "layers" && screenCounter_ >= 1) startSlice(name, depth);
        return;
    }
    if (name == "Param" && parent == "Params" && depth == sliceDepth_ + 2) {
        sliceParam();
        return;
    }
    if (active_ != VertexList::none) {
        if (name == "v") vertex();
        return;
    }
    if (depth == sliceDepth_ + 1) {
        VertexList chosen = VertexList::none;
        if (name == "InputRect" && !rectMet_) {
            // Marked even when the element is self-closed: an empty first InputRect still makes a
            // later one be ignored.
            rectMet_ = true;
            chosen = VertexList::rect;
        } else if (name == "InputContour" && !contourMet_) {
            contourMet_ = true;
            chosen = VertexList::contour;
        }
        if (chosen != VertexList::none && !selfClosing) {
            active_ = chosen;
            activeDepth_ = depth;
        }
    }
}

void Reader::endElement(size_t depth) {
    if (active_ != VertexList::none && activeDepth_ == depth) active_ = VertexList::none;
    if (sliceOpen_ && sliceDepth_ == depth) finishSlice();
}

void Reader::startSlice(std::string_view kind, size_t depth) {
    sliceOpen_ = true;
    sliceDepth_ = depth;
    sliceKind_ = kind;
    sliceName_.clear();
    sliceScreen_ = screenCounter_;
    sliceEnabled_ = true;
    rectList_.clear();
    contourList_.clear();
    active_ = VertexList::none;
    nameTaken_ = enabledTaken_ = rectMet_ = contourMet_ = false;
}

void Reader::sliceParam() {
    const std::string* key = attribute("name");
    const std::string* value = attribute("value");
    // "default" stands in only when "value" is absent; an empty "value" is still used.
    if (!value) value = attribute("default");
    if (!key || !value) return;
    if (*key == "Name" && !nameTaken_) {
        sliceName_ = *value;
        nameTaken_ = true;
    } else if (*key == "Enabled" && !enabledTaken_) {
        const std::string& t = *value;
        // Just these four spellings disable a slice; "FALSE" or "no" leaves it enabled.
        sliceEnabled_ = !(t.empty() || t == "0" || t == "false" || t == "False");
        enabledTaken_ = true;
    }
}

void Reader::vertex() {
    const std::string* xs = attribute("x");
    const std::string* ys = attribute("y");
    if (!xs || !ys) return;
    std::vector<float>& list = active_ == VertexList::rect ? rectList_ : contourList_;
    // The list holds x and y in turn, so 256 points are 512 floats.
    if (list.size() >= 2 * kMaxOutlinePoints) return;
    const float x = static_cast<float>(parseCDouble(xs->c_str()));
    const float y = static_cast<float>(parseCDouble(ys->c_str()));
    // The conversion accepts "inf" and "nan". Such a vertex is dropped as a whole, which keeps the
    // list in pairs.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!(std::fabs(x) < kMaxCoordinate) || !(std::fabs(y) < kMaxCoordinate)) return;
    list.push_back(x);
    list.push_back(y);
}

void Reader::finishSlice() {
    sliceOpen_ = false;
    active_ = VertexList::none;
    // The contour wins once it has three points, which is six floats; otherwise the rectangle is
    // used.
    std::vector<float>& outline = contourList_.size() >= 6 ? contourList_ : rectList_;
    const size_t count = outline.size();
    // Needs four points, so that dropping the repeated one still leaves a triangle. A square given
    // as five points with the first repeated has count 10 and shrinks to 8.
    if (count >= 8) {
        const double dx = static_cast<double>(outline[count - 2]) - static_cast<double>(outline[0]);
        const double dy = static_cast<double>(outline[count - 1]) - static_cast<double>(outline[1]);
        if (std::fabs(dx) < kClosingPointTolerance && std::fabs(dy) < kClosingPointTolerance) outline.resize(count - 2);
    }
    // Masks are tracked like other slices up to here, so their contents are consumed, and only
    // then dropped.
    if (sliceKind_ == "Mask" || outline.size() < 6 || set_.slices.size() >= kMaxSlices) return;
    Slice slice;
    if (sliceName_.empty()) {
        slice.name.assign(sliceKind_);
        slice.name += ' ';
        // Counts kept slices only: after two kept slices and a mask, an unnamed "Slice" becomes
        // "Slice 3".
        slice.name += std::to_string(set_.slices.size() + 1);
    } else {
        slice.name = std::move(sliceName_);
    }
    slice.screen = sliceScreen_;
    slice.enabled = sliceEnabled_;
    slice.points = std::move(outline);
    set_.slices.push_back(std::move(slice));
}

}  // namespace

// The set is reset before the length check, so a text that is too short leaves it empty.
bool parseAdvancedOutput(std::string_view text, SliceSet& set) {
    set = SliceSet{};
    if (text.size() < kMinAdvancedOutputBytes) return false;
    Reader reader(text, set);
    return reader.run();
}

}  // namespace fx
