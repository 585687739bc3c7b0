// The pads' mapping: rest positions, triggers, the wobble margin, small pads, two pads, the keys
// and a pad together, a pad the library no longer has, a pad whose device is pulled out, the key
// presses pads make outside a match, fresh presses in the record, the Windows layout, and which
// well a pad takes as pads come and go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "shell/pads.h"
#include "shell/shell.h"
#include "support/test_allegro.h"
#include "support/test_pads.h"

namespace {

struct Pads : testing::Test {
    void SetUp() override {
        remove_test_pads();
        clear_keybuf();
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
    }
    void TearDown() override {
        remove_test_pads();
        note_pads_at_rest();
        clear_keybuf();
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
    }
};

// The roles pad holds, as letters in PlayerKey order (U D L R S for swap, A for raise), and L
// for Back at the end.
std::string held_by(int pad) {
    const char letters[] = "UDLRSA";
    std::string held;
    for (int role = 0; role < KEY_ROLE_COUNT; role++)
        if (pad_holds(pad, PlayerKey(role))) held += letters[role];
    if (pad_leaves(pad)) held += "L";
    return held;
}

struct Move {
    bool axis; // an axis, else a button
    int number;
    int value; // kernel units for an axis, 0 or 1 for a button
};
Move axis(int number, int value) { return {true, number, value}; }
Move button(int number) { return {false, number, 1}; }

void apply(int pad, const std::vector<Move> &moves) {
    for (const Move &m : moves) {
        if (m.axis)
            set_test_axis(pad, m.number, m.value);
        else
            set_test_button(pad, m.number, m.value != 0);
    }
}

TEST_F(Pads, AnXboxStylePadPlaysTheMatch) {
    const struct {
        const char *what;
        std::vector<Move> moves; // from rest
        const char *held;
    } cases[] = {
        {"at rest, triggers at their end", {}, ""},
        {"left stick left", {axis(0, -32767)}, "L"},
        {"left stick right", {axis(0, 32767)}, "R"},
        {"left stick up", {axis(1, -32767)}, "U"},
        {"left stick down", {axis(1, 32767)}, "D"},
        {"left stick up and left", {axis(0, -32767), axis(1, -32767)}, "UL"},
        {"d-pad left", {axis(6, -32767)}, "L"},
        {"d-pad right", {axis(6, 32767)}, "R"},
        {"d-pad up", {axis(7, -32767)}, "U"},
        {"d-pad down", {axis(7, 32767)}, "D"},
        {"d-pad down, stick up", {axis(7, 32767), axis(1, -32767)}, "UD"},
        {"wobble: just short of half way", {axis(0, 16383), axis(1, -16383)}, ""},
        {"just past half way", {axis(0, 17000), axis(1, -17000)}, "UR"},
        {"right stick anywhere", {axis(3, -32767), axis(4, 32767)}, ""},
        {"both triggers fully in", {axis(2, 32767), axis(5, 32767)}, ""},
        {"triggers half in", {axis(2, 0), axis(5, 0)}, ""},
        {"A swaps", {button(PAD_A)}, "S"},
        {"X swaps", {button(PAD_X)}, "S"},
        {"LB raises", {button(PAD_LB)}, "A"},
        {"RB raises", {button(PAD_RB)}, "A"},
        {"Back leaves", {button(PAD_BACK)}, "L"},
        {"B does nothing", {button(PAD_B)}, ""},
        {"Y, Start and the stick buttons do nothing",
         {button(PAD_Y), button(PAD_START), button(8), button(9), button(10)},
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_xbox_pad(0);
        note_pads_at_rest();
        apply(0, c.moves);
        EXPECT_EQ(held_by(0), c.held);
    }
}

// A pad as the library's Windows drivers lay it out (src/win/wjoyhelp.c, win_add_joystick): each
// stick given by its number of axes, analogue, or the POV hat (0 axes here: made two digital
// ones); every axis at 0, the hat centred.
constexpr int HAT = 0;
void lay_out_windows_pad(int pad, const std::vector<int> &sticks, int buttons) {
    JOYSTICK_INFO &info = joy[pad];
    info = {};
    info.flags = JOYFLAG_ANALOGUE | JOYFLAG_DIGITAL;
    for (int axes : sticks) {
        JOYSTICK_STICK_INFO &stick = info.stick[info.num_sticks++];
        bool main = info.num_sticks == 1 && axes >= 2;
        stick.flags = axes == HAT ? JOYFLAG_DIGITAL | JOYFLAG_SIGNED
                                  : JOYFLAG_DIGITAL | JOYFLAG_ANALOGUE |
                                        (main ? JOYFLAG_SIGNED : JOYFLAG_UNSIGNED);
        stick.num_axis = axes == HAT ? 2 : axes;
    }
    info.num_buttons = buttons;
    if (num_joysticks <= pad) num_joysticks = pad + 1;
}

// Sets axis of stick as the driver does: the pad's 0..256 less 128 for the analogue sticks, an
// end or 0 for the hat.
void set_windows_axis(int pad, int stick, int axis, int pos) {
    JOYSTICK_AXIS_INFO &info = joy[pad].stick[stick].axis[axis];
    info.pos = pos;
    info.d1 = pos < -64;
    info.d2 = pos > 64;
}

std::string held_in(const PadLayout &layout, int pad) {
    std::string held;
    for (int role = 0; role < KEY_ROLE_COUNT; role++)
        if (pad_holds_in(layout, pad, PlayerKey(role))) held += "UDLRSA"[role];
    if (pad_leaves(pad)) held += "L";
    return held;
}

// An Xbox-style pad through DirectInput: X, Y and Z (both triggers, resting in the middle) make
// the first stick, Rx and Ry are not read, the d-pad is the hat, and the ten buttons are A, B, X,
// Y, LB, RB, Back, Start and the two stick buttons.
TEST_F(Pads, AnXboxStylePadPlaysTheMatchOnWindows) {
    const int MAIN = 0, DPAD = 1, Z = 2;
    const struct {
        const char *what;
        std::vector<std::vector<int>> axes; // stick, axis, position
        std::vector<int> buttons;
        const char *held;
    } cases[] = {
        {"at rest", {}, {}, ""},
        {"left stick left", {{MAIN, 0, -128}}, {}, "L"},
        {"left stick right", {{MAIN, 0, 128}}, {}, "R"},
        {"left stick up", {{MAIN, 1, -128}}, {}, "U"},
        {"left stick down", {{MAIN, 1, 128}}, {}, "D"},
        {"just short of half way", {{MAIN, 0, 64}, {MAIN, 1, -64}}, {}, ""},
        {"d-pad left", {{DPAD, 0, -128}}, {}, "L"},
        {"d-pad right", {{DPAD, 0, 128}}, {}, "R"},
        {"d-pad up", {{DPAD, 1, -128}}, {}, "U"},
        {"d-pad down and right", {{DPAD, 0, 128}, {DPAD, 1, 128}}, {}, "DR"},
        {"left trigger in", {{MAIN, Z, 128}}, {}, ""},
        {"right trigger in", {{MAIN, Z, -128}}, {}, ""},
        {"A swaps", {}, {PAD_A}, "S"},
        {"X swaps", {}, {PAD_X}, "S"},
        {"LB raises", {}, {PAD_LB}, "A"},
        {"RB raises", {}, {PAD_RB}, "A"},
        {"Back leaves", {}, {PAD_BACK}, "L"},
        {"B, Y, Start and the stick buttons do nothing", {}, {PAD_B, PAD_Y, PAD_START, 8, 9}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_windows_pad(0, {3, HAT}, 10);
        note_pads_at_rest();
        for (const auto &a : c.axes)
            set_windows_axis(0, a[0], a[1], a[2]);
        for (int b : c.buttons)
            set_test_button(0, b, true);
        EXPECT_EQ(held_in(windows_pad_layout(joy[0]), 0), c.held);
    }
    // Read with Linux's numbers, the d-pad would be missed.
    lay_out_windows_pad(0, {3, HAT}, 10);
    note_pads_at_rest();
    set_windows_axis(0, DPAD, 0, -128);
    EXPECT_EQ(held_in(linux_pad_layout(joy[0]), 0), "");
}

// The hat is found wherever the driver puts it: last, after the sliders and the rudder.
TEST_F(Pads, TheWindowsLayoutFindsTheHatLast) {
    const struct {
        const char *what;
        std::vector<int> sticks;
        PadLayout want;
    } cases[] = {
        {"DirectInput, Xbox-style", {3, HAT}, {0, 1, 3, 4}},
        {"WinMM, Xbox-style: X Y Z, R, U, hat", {3, 1, 1, HAT}, {0, 1, 5, 6}},
        {"two axes, no hat", {2}, {0, 1, -1, -1}},
        {"a rudder and a hat, no main stick", {1, HAT}, {-1, -1, 1, 2}},
        {"no sticks", {}, {-1, -1, -1, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_windows_pad(0, c.sticks, 10);
        PadLayout got = windows_pad_layout(joy[0]);
        EXPECT_EQ(std::vector<int>({got.left_x, got.left_y, got.dpad_x, got.dpad_y}),
                  std::vector<int>({c.want.left_x, c.want.left_y, c.want.dpad_x, c.want.dpad_y}));
    }
}

// Pushes count from where an axis rested when the pad was found; an axis resting near an end is a
// trigger, whichever number it has, and never a direction.
TEST_F(Pads, AxesCountFromWhereTheyRested) {
    const struct {
        const char *what;
        int rest; // axis 0's, kernel units
        int now;
        int push;
    } cases[] = {
        {"centred, untouched", 0, 0, 0},
        {"rests off centre, untouched", 10000, 10000, 0},
        {"off centre, pushed on", 10000, 32767, 1},
        {"off centre, back to the middle", 10000, 0, 0},
        {"off centre, pushed the other way", 10000, -10000, -1},
        {"off centre, wobbling short of the margin", 10000, 10000 + 16383, 0},
        {"rests low at the end: a trigger", -32767, 32767, 0},
        {"rests high at the end: a trigger", 32767, -32767, 0},
        {"a trigger half in", -32767, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_test_pad(0, 2, 4);
        set_test_axis(0, 0, c.rest);
        note_pads_at_rest();
        set_test_axis(0, 0, c.now);
        EXPECT_EQ(pad_push(0, 0), c.push);
    }
}

// Simple pads: directions on axes 0 and 1, swap on button 0; nothing they lack reads as held.
TEST_F(Pads, SmallerPadsPlayWithWhatTheyHave) {
    const struct {
        const char *what;
        int axes, buttons;
        std::vector<Move> moves;
        const char *held;
    } cases[] = {
        {"2 axes: left", 2, 4, {axis(0, -32767)}, "L"},
        {"2 axes: down", 2, 4, {axis(1, 32767)}, "D"},
        {"button 0 swaps", 2, 4, {button(0)}, "S"},
        {"button 1 does nothing in a match", 2, 4, {button(1)}, ""},
        {"4 buttons: no raise, no Back", 2, 4, {button(2), button(3)}, "S"},
        {"3 axes, the third a stick of its own", 3, 12, {axis(2, 32767)}, ""},
        {"3 axes, directions still on 0 and 1", 3, 12, {axis(0, 32767), axis(1, -32767)}, "UR"},
        {"6 axes: no d-pad", 6, 10, {axis(4, -32767), axis(5, 32767)}, ""},
        {"12 buttons: raise and Back", 2, 12, {button(5), button(6)}, "AL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_test_pad(0, c.axes, c.buttons);
        note_pads_at_rest();
        apply(0, c.moves);
        EXPECT_EQ(held_by(0), c.held);
        for (int axis = c.axes; axis < 10; axis++)
            EXPECT_EQ(pad_push(0, axis), 0) << "axis " << axis;
        for (int b = c.buttons; b < MAX_JOYSTICK_BUTTONS; b++)
            EXPECT_FALSE(pad_button(0, b)) << "button " << b;
    }
}

// The record a player gets: each control from the player's key or the player's own pad.
TEST_F(Pads, EachPlayersRecordJoinsTheirKeysAndTheirPad) {
    const uint8_t left_keys[KEY_ROLE_COUNT] = {KEY_W, KEY_S,      KEY_A,
                                               KEY_D, KEY_LSHIFT, KEY_LCONTROL};
    const uint8_t right_keys[KEY_ROLE_COUNT] = {KEY_UP,    KEY_DOWN,   KEY_LEFT,
                                                KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL};
    const struct {
        const char *what;
        std::vector<int> keys;
        std::vector<Move> pad0, pad1;
        const char *left, *right; // as held_by, L at the end for leave
    } cases[] = {
        {"nothing", {}, {}, {}, "", ""},
        {"a key alone", {KEY_A}, {}, {}, "L", ""},
        {"a pad alone", {}, {}, {axis(7, -32767)}, "", "U"},
        {"key and pad, the same control", {KEY_A}, {axis(6, -32767)}, {}, "L", ""},
        {"key and pad, different controls", {KEY_W}, {button(PAD_A)}, {}, "US", ""},
        {"pad 1 is the left well's, pad 2 the right's",
         {},
         {button(PAD_LB)},
         {button(PAD_RB), axis(0, 32767)},
         "A",
         "RA"},
        {"the right well's keys do not reach the left well", {KEY_RCONTROL}, {}, {}, "", "A"},
        {"Escape leaves for both", {KEY_ESC}, {}, {}, "L", "L"},
        {"a pad's Back leaves for its player", {}, {}, {button(PAD_BACK)}, "", "L"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_xbox_pad(0);
        lay_out_xbox_pad(1);
        note_pads_at_rest();
        for (int k = 0; k < KEY_MAX; k++)
            key[k] = 0;
        for (int k : c.keys)
            key[k] = 1;
        apply(0, c.pad0);
        apply(1, c.pad1);
        PlayerInput left = {}, right = {};
        read_player_input(0, left_keys, &left);
        read_player_input(1, right_keys, &right);
        for (const auto &[input, want] : {std::pair{&left, c.left}, std::pair{&right, c.right}}) {
            std::string held;
            for (int role = 0; role < KEY_ROLE_COUNT; role++)
                if (input->held[role]) held += "UDLRSA"[role];
            if (input->leave) held += "L";
            EXPECT_EQ(held, want) << (input == &left ? "left well" : "right well");
        }
    }
}

// One pad, a two-player match: the second player has the keys alone. The same holds for a pad
// number the library does not have any more.
TEST_F(Pads, APlayerWithoutAPadHasTheKeys) {
    lay_out_xbox_pad(0);
    note_pads_at_rest();
    set_test_button(0, PAD_A, true);
    set_test_axis(0, 0, -32767);
    const uint8_t keys[KEY_ROLE_COUNT] = {KEY_UP,    KEY_DOWN,   KEY_LEFT,
                                          KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL};
    for (uint8_t pad : {1, 7, 200}) {
        SCOPED_TRACE(pad);
        EXPECT_EQ(held_by(pad), "");
        key[KEY_RSHIFT] = 1;
        PlayerInput input = {};
        read_player_input(pad, keys, &input);
        const uint8_t want[KEY_ROLE_COUNT] = {0, 0, 0, 0, 1, 0};
        EXPECT_EQ(std::vector<uint8_t>(input.held, input.held + KEY_ROLE_COUNT),
                  std::vector<uint8_t>(want, want + KEY_ROLE_COUNT));
        EXPECT_EQ(input.leave, 0);
    }
}

// The record's fresh presses, tick by tick, for the swap control of the left well with pad 0:
// the key and the pad are one control, a press waits until the well takes it, and a control must
// be taken while up before its next press is fresh.
TEST_F(Pads, APressIsFreshOnceUntilTaken) {
    lay_out_xbox_pad(0);
    note_pads_at_rest();
    const uint8_t keys[KEY_ROLE_COUNT] = {KEY_W, KEY_S, KEY_A, KEY_D, KEY_LSHIFT, KEY_LCONTROL};
    const struct {
        const char *what;
        bool pad_a;    // pad 0's A down
        bool key_down; // left Shift down
        bool take;     // the well looks at the control this tick
        bool pressed;  // the record's fresh press before the look
        bool taken;    // what the look gets
    } ticks[] = {
        {"A goes down", true, false, true, true, true},
        {"A still down", true, false, true, false, false},
        {"Shift too, A still down", true, true, true, false, false},
        {"both up", false, false, true, false, false},
        {"Shift goes down, not looked at", false, true, false, true, false},
        {"Shift still down: the press waited", false, true, true, true, true},
        {"Shift up, not looked at", false, false, false, false, false},
        {"A goes down: the let-go was never seen", true, false, true, false, false},
        {"A up", false, false, true, false, false},
        {"A goes down again", true, false, true, true, true},
    };
    PlayerInput input = {};
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.what);
        set_test_button(0, PAD_A, t.pad_a);
        key[KEY_LSHIFT] = t.key_down;
        read_player_input(0, keys, &input);
        EXPECT_EQ(input.pressed[KEY_ROLE_SWAP], t.pressed);
        if (t.take) {
            EXPECT_EQ(take_press(&input, KEY_ROLE_SWAP), t.taken);
        }
    }
}

// The library's Linux driver as the presence check sees it, with pad 0's device a file of the
// test's own; put back as it was however the test ends.
struct LinuxDriverWithDevice {
    JOYSTICK_DRIVER driver = {};
    JOYSTICK_DRIVER *was = joystick_driver;
    char device[32] = "/tmp/stackswap-pad-XXXXXX";
    LinuxDriverWithDevice() {
        driver.id = JOY_TYPE_LINUX_ANALOGUE;
        driver.poll = [] { return 0; }; // the state stays as the test lays it
        close(mkstemp(device));
        set_config_string("joystick", "joystick_device_0", device);
        joystick_driver = &driver;
    }
    ~LinuxDriverWithDevice() {
        joystick_driver = was;
        set_config_string("joystick", "joystick_device_0", nullptr);
        unlink(device);
    }
};

// The driver keeps a pulled-out pad's last state: what it held must let go, and stay let go when
// a device appears again under the name, since the library still reads the old one.
TEST_F(Pads, APadPulledOutWhileHoldingLetsGo) {
    LinuxDriverWithDevice linux_pad;
    lay_out_xbox_pad(0);
    note_pads_at_rest();
    set_test_button(0, PAD_LB, true);
    set_test_axis(0, PAD_DPAD_X, 32767);
    poll_pads();
    EXPECT_EQ(held_by(0), "RA");

    unlink(linux_pad.device);
    poll_pads();
    EXPECT_EQ(held_by(0), "");
    const uint8_t keys[KEY_ROLE_COUNT] = {KEY_UP,    KEY_DOWN,   KEY_LEFT,
                                          KEY_RIGHT, KEY_RSHIFT, KEY_RCONTROL};
    key[KEY_RCONTROL] = 1;
    PlayerInput input = {};
    read_player_input(0, keys, &input);
    EXPECT_EQ(input.held[KEY_ROLE_RAISE], 1) << "the keys go on";
    EXPECT_EQ(input.held[KEY_ROLE_RIGHT], 0);
    EXPECT_FALSE(pad_presses_to_keys());

    close(open(linux_pad.device, O_CREAT | O_WRONLY, 0600));
    poll_pads();
    EXPECT_EQ(held_by(0), "");
}

// The key presses waiting in the buffer, as readkey() values, emptying it.
std::vector<int> buffered_keys() {
    std::vector<int> found;
    while (keypressed())
        found.push_back(readkey());
    return found;
}

// Outside a match each fresh press on any pad is the key press it stands for; a control held on
// makes no second one.
TEST_F(Pads, FreshPadPressesBecomeKeyPresses) {
    const int ENTER = key_value(KEY_ENTER, '\r'), ESCAPE = key_value(KEY_ESC, 27);
    const int NO_CHARACTER = key_value(KEY_SPACE, 0);
    const struct {
        const char *what;
        int pad;
        std::vector<Move> moves;
        std::vector<int> keys;
    } cases[] = {
        {"nothing", 0, {}, {}},
        {"A", 0, {button(PAD_A)}, {ENTER}},
        {"Start", 1, {button(PAD_START)}, {ENTER}},
        {"B", 0, {button(PAD_B)}, {ESCAPE}},
        {"Back", 1, {button(PAD_BACK)}, {ESCAPE}},
        {"X, Y, LB, RB and the stick buttons",
         0,
         {button(PAD_X), button(PAD_Y), button(PAD_LB), button(PAD_RB), button(9)},
         std::vector<int>(5, NO_CHARACTER)},
        {"d-pad up", 0, {axis(7, -32767)}, {key_value(KEY_UP, 0)}},
        {"stick down", 1, {axis(1, 32767)}, {key_value(KEY_DOWN, 0)}},
        {"d-pad left", 0, {axis(6, -32767)}, {key_value(KEY_LEFT, 0)}},
        {"stick right", 0, {axis(0, 32767)}, {key_value(KEY_RIGHT, 0)}},
        {"stick and d-pad down together: one press",
         0,
         {axis(1, 32767), axis(7, 32767)},
         {key_value(KEY_DOWN, 0)}},
        {"wobble", 0, {axis(0, 16000), axis(1, -16000)}, {}},
        {"triggers", 1, {axis(2, 32767), axis(5, 32767)}, {}},
        {"right stick", 1, {axis(3, 32767), axis(4, -32767)}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        lay_out_xbox_pad(0);
        lay_out_xbox_pad(1);
        note_pads_at_rest();
        clear_keybuf();
        apply(c.pad, c.moves);
        EXPECT_EQ(key_waiting(), !c.keys.empty());
        EXPECT_EQ(buffered_keys(), c.keys);
        EXPECT_FALSE(key_waiting()) << "held on";
        EXPECT_TRUE(buffered_keys().empty());
    }
}

// A press is a change from up to down: let go and pressed again is a second press; what is held
// when a screen empties the key buffer is no press at all.
TEST_F(Pads, PressesAreChangesAndFlushingForgetsHeldControls) {
    lay_out_xbox_pad(0);
    note_pads_at_rest();
    const int ENTER = key_value(KEY_ENTER, '\r');

    set_test_button(0, PAD_A, true);
    EXPECT_TRUE(key_waiting());
    set_test_button(0, PAD_A, false);
    EXPECT_TRUE(key_waiting()) << "the first press is still buffered";
    set_test_button(0, PAD_A, true);
    key_waiting();
    EXPECT_EQ(buffered_keys(), (std::vector<int>{ENTER, ENTER}));

    set_test_button(0, PAD_BACK, true); // held from the match into the next screen
    flush_keys();
    EXPECT_FALSE(key_waiting());
    set_test_button(0, PAD_BACK, false);
    EXPECT_FALSE(key_waiting());
    set_test_button(0, PAD_START, true);
    EXPECT_EQ(wait_for_key(), ENTER);

    // A pad found with a button down: that is no press either.
    set_test_button(0, PAD_B, true);
    note_pads_at_rest();
    EXPECT_FALSE(key_waiting());
}

// The wells' devices as text, left well first, "-" for a well without: "01-" is device 0 on the
// left, device 1 on the right, none on the third.
std::string seats_text(const int8_t seats[MAX_JOYSTICKS], int wells) {
    std::string text;
    for (int well = 0; well < wells; well++)
        text += seats[well] < 0 ? '-' : char('0' + seats[well]);
    return text;
}

uint32_t devices(std::initializer_list<int> numbers) {
    uint32_t mask = 0;
    for (int number : numbers)
        mask |= uint32_t(1) << number;
    return mask;
}

// Which well each pad takes as pads come and go: from no pad at all, the devices found at each
// look in turn, and the wells' devices after each.
TEST(PadSeats, ANewPadTakesItsStartUpWellOnlyWhenNoPadPlaysIt) {
    const struct {
        const char *what;
        std::vector<std::pair<uint32_t, const char *>> looks;
    } cases[] = {
        {"no pad", {{devices({}), "---"}}},
        {"at start-up, in order", {{devices({0, 1}), "01-"}}},
        {"at start-up with a gap: the pads close up", {{devices({1, 3}), "13-"}}},
        {"plugged in mid-match: the only well", {{devices({}), "---"}, {devices({0}), "0--"}}},
        {"a second pad: the right well", {{devices({0}), "0--"}, {devices({0, 1}), "01-"}}},
        {"pulled out and put back: its well again",
         {{devices({0, 1}), "01-"}, {devices({1}), "-1-"}, {devices({0, 1}), "01-"}}},
        {"the right pad out and back",
         {{devices({0, 1}), "01-"}, {devices({0}), "0--"}, {devices({0, 1}), "01-"}}},
        {"its start-up well played on: the first free one",
         {{devices({1}), "1--"}, {devices({0, 1}), "10-"}}},
        {"another pad in a well that lost its pad",
         {{devices({0, 1}), "01-"}, {devices({1}), "-1-"}, {devices({1, 2}), "21-"}}},
        {"the only pad out and another in",
         {{devices({0}), "0--"}, {devices({}), "---"}, {devices({1}), "1--"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int8_t seats[MAX_JOYSTICKS];
        for (int8_t &seat : seats)
            seat = -1;
        for (size_t look = 0; look < c.looks.size(); look++) {
            seat_pads(seats, c.looks[look].first);
            EXPECT_EQ(seats_text(seats, 3), c.looks[look].second) << "look " << look + 1;
        }
    }
}

} // namespace
