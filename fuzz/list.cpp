// The list: arbitrary sequences of additions (at any index, of rows of any height, focusable or
// not, list items with any text), removals (by pointer, pending, committed or foreign, and by
// index), clears, focus moves, touches (through the real input dispatch and straight to the
// list, at any coordinates), input-mode changes and drawn frames, decoded from the input bytes.
// Click listeners change the list from inside its own iteration. The list sits in a root frame
// on a screen, as in an overlay; like an application, an element that is deleted while it holds
// the focus takes the focus with it. Besides crashes and leaks: a committed child's index and
// the child at that index agree.
#define VIREO_MAIN
#include "fuzz_support.hpp"

#include <memory>
#include <set>

namespace {

using vireo::fuzz::ByteReader;
using vireo::fuzz::require;
using vro::FocusDirection;
using vro::InputMode;
using vro::elm::Element;
using vro::elm::TouchEvent;

vro::Gui* g_gui = nullptr;
vro::elm::List* g_list = nullptr;
std::set<Element*> g_live;  // every element this input created that still exists

/// What a row's click listener does to the list it belongs to.
enum class Reaction : u8 { None, RemoveSelf, Clear, AddRow, Count };

void onDeleted(Element* e) {
    g_live.erase(e);
    if (g_gui != nullptr && g_gui->getFocusedElement() == e) g_gui->removeFocus();
}

class Row : public Element {
public:
    Row(s32 height, bool focusable, bool consumesTouch)
        : m_rowHeight(height), m_focusable(focusable), m_consumesTouch(consumesTouch) {
        g_live.insert(this);
    }
    ~Row() override { onDeleted(this); }

    Element* requestFocus(Element*, FocusDirection) override { return m_focusable ? this : nullptr; }
    bool onTouch(TouchEvent, s32, s32, s32, s32, s32, s32) override { return m_consumesTouch; }
    void draw(vro::gfx::Renderer* renderer) override {
        // Its edges only: filling rows of any height would spend the run on pixels.
        const vro::Color color = vro::gfx::Renderer::a(vro::Color(0x8F8F));
        renderer->drawRect(getX(), getY(), getWidth(), 1, color);
        renderer->drawRect(getX(), getBottomBound() - 1, getWidth(), 1, color);
    }
    void layout(u16, u16, u16, u16) override {
        // A negative height takes whatever the container gives.
        if (m_rowHeight >= 0) setBoundaries(getX(), getY(), getWidth(), m_rowHeight);
    }

private:
    s32 m_rowHeight;
    bool m_focusable, m_consumesTouch;
};

class Item : public vro::elm::ListItem {
public:
    Item(const std::string& text, const std::string& value, bool faint, Reaction reaction) : ListItem(text) {
        g_live.insert(this);
        setValue(value, faint);
        setClickListener([this, reaction](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            switch (reaction) {
                case Reaction::RemoveSelf: g_list->removeItem(this); break;
                case Reaction::Clear: g_list->clear(); break;
                case Reaction::AddRow: g_list->addItem(new Row(70, true, false)); break;
                default: break;
            }
            return true;
        });
    }
    ~Item() override { onDeleted(this); }
};

class FuzzGui : public vro::Gui {
public:
    Element* createUI() override {
        auto* root = new vro::elm::HeaderOverlayFrame(175);
        g_list = new vro::elm::List();
        root->setContent(g_list);
        return root;
    }
};

class FuzzOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<FuzzGui>(); }
};

Element* liveElement(ByteReader& in) {
    if (g_live.empty()) return nullptr;
    auto it = g_live.begin();
    std::advance(it, in.take<u16>() % g_live.size());
    return *it;
}

FocusDirection direction(u8 v) {
    static const FocusDirection all[] = {FocusDirection::None, FocusDirection::Up, FocusDirection::Down,
                                         FocusDirection::Left, FocusDirection::Right};
    return all[v % std::size(all)];
}

constexpr int MaxOperations = 400;
// The whole screen fills the buffer and presenting de-swizzles it: the costly steps, so an input
// gets a few of them and any number of draws of the list alone.
constexpr int MaxScreenDraws = 8;
constexpr int MaxPresents = 2;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vireo::fuzz::bootConsole("en-US");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    vro::impl::dispatchState = {};
    Element::setInputMode(InputMode::Controller);
    vro::gfx::Renderer::setOpacity(1.0f);

    auto overlay = std::make_unique<FuzzOverlay>();
    overlay->changeTo(overlay->loadInitialGui());
    g_gui = overlay->getCurrentGui().get();
    Element* root = g_gui->getTopElement();

    vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();
    renderer.startFrame();
    int screenDraws = 0, presents = 0;
    for (int op = 0; op < MaxOperations && !in.empty(); op++) {
        switch (in.take<u8>() % 12) {
            case 0: {  // a row: own height (or the container's), height argument, index
                const s16 height = in.take<s16>();
                const u8 kind = in.take<u8>();
                const u16 heightArgument = in.take<u8>() & 1 ? in.take<u16>() : 0;
                g_list->addItem(new Row(height, kind & 1, kind & 2), heightArgument, in.take<s16>());
                break;
            }
            case 1: {  // a list item with any text and value
                const u8 kind = in.take<u8>();
                const std::string text = in.bytes(in.take<u8>() % 80);
                const std::string value = in.bytes(in.take<u8>() % 64);  // wide enough to pass the row
                const auto reaction = static_cast<Reaction>((kind >> 1) % static_cast<u8>(Reaction::Count));
                g_list->addItem(new Item(text, value, kind & 1, reaction), 0, in.take<s16>());
                break;
            }
            case 2: {  // removal by pointer: pending, committed, already queued, or none
                const u8 which = in.take<u8>();
                g_list->removeItem(which & 1 ? liveElement(in) : nullptr);
                break;
            }
            case 3: g_list->removeIndex(in.take<u16>()); break;
            case 4: g_list->clear(); break;
            case 5: {  // drawing applies the queued changes
                const u8 what = in.take<u8>() % 4;
                if (what == 1 && screenDraws++ < MaxScreenDraws) {
                    g_gui->draw(&renderer);
                } else if (what == 2 && presents++ < MaxPresents) {
                    renderer.endFrame();
                    renderer.startFrame();
                } else {
                    g_list->frame(&renderer);
                }
                break;
            }
            case 6: {
                const u8 v = in.take<u8>();
                g_gui->requestFocus(v & 0x80 ? static_cast<Element*>(g_list) : root, direction(v), v & 0x40);
                break;
            }
            case 7: {  // one frame of input through the dispatch: buttons, sticks and the touch screen
                const u64 keysDown = in.take<u32>();
                const u64 keysHeld = in.take<u32>() | keysDown;
                const u8 touch = in.take<u8>();
                HidTouchState point{};
                point.x = touch & 2 ? in.take<u32>() : in.take<u16>() % 460;
                point.y = touch & 2 ? in.take<u32>() : in.take<u16>() % 730;
                const HidAnalogStickState left{in.take<s16>(), in.take<s16>()}, right{in.take<s16>(), in.take<s16>()};
                overlay->handleInput(keysDown, keysHeld, touch & 1, point, left, right);
                break;
            }
            case 8: {  // a touch phase straight to the list
                const auto event = static_cast<TouchEvent>(in.take<u8>() % 4);
                s32 c[6];
                for (s32& v : c) v = in.take<s16>();
                g_list->onTouch(event, c[0], c[1], c[2], c[3], c[4], c[5]);
                break;
            }
            case 9: Element::setInputMode(static_cast<InputMode>(in.take<u8>() % 3)); break;
            case 10: g_list->setFocusedIndex(in.take<u16>()); break;
            case 11: {
                const u32 index = in.take<u16>();
                if (Element* child = g_list->getItemAtIndex(index)) {
                    require(g_list->getIndexInList(child) == static_cast<s32>(index));
                    require(g_live.count(child) == 1);
                }
                break;
            }
        }
    }

    renderer.endFrame();
    g_gui = nullptr;
    overlay.reset();
    require(g_live.empty());  // the list deletes every child it owns, pending ones included
    g_list = nullptr;
    return 0;
}
