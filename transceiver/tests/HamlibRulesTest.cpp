/*
 * Checks the rules that turn a chosen model and the user's settings into what Hamlib is given,
 * without a window or a radio. The model tests read the installed Hamlib's list and look up known
 * radios in it by name. The configuration rules are tested first as plain name and value pairs,
 * then by handing such pairs to real RIG handles, which shows that Hamlib accepts them. The last
 * test covers the text passed to a radio that keys by itself. No test depends on another having
 * run.
 */
#include "transceiver/HamlibModels.h"
#include "transceiver/RadioSettings.h"

#include <gtest/gtest.h>
#include <hamlib/rig.h>

#include <algorithm>

using namespace transceiver;

namespace {

// A missing model is recorded as a failure with its name, and a default one is returned, so the
// test goes on and reports the other models too.
HamlibModel named(const std::vector<HamlibModel>& models, std::string_view name) {
    const std::optional<HamlibModel> model = modelNamed(models, name);
    EXPECT_TRUE(model) << name;
    return model.value_or(HamlibModel{});
}

using Conf = std::vector<std::pair<std::string, std::string>>;

} // namespace

// The installed Hamlib's models, named as Hamlib names them, with what each can do.
TEST(HamlibModels, areNamedAndDescribedAsHamlibHasThem) {
    const std::vector<HamlibModel> models = hamlibModels();
    // A lower bound and not an exact number, because the count changes with the Hamlib release.
    EXPECT_GT(models.size(), 200u);
    const HamlibModel dummy = named(models, "Hamlib Dummy");
    EXPECT_EQ(dummy.id, 1);
    const HamlibModel net = named(models, "Hamlib NET rigctl");
    EXPECT_EQ(net.id, 2);
    EXPECT_TRUE(net.network);
    EXPECT_TRUE(net.stopsMorse);
    const HamlibModel icom = named(models, "Icom IC-7300");
    EXPECT_TRUE(icom.serial);
    EXPECT_TRUE(icom.catTransmit);
    EXPECT_TRUE(icom.sendsMorse);
    EXPECT_TRUE(icom.stopsMorse);
    const HamlibModel kenwood = named(models, "Kenwood TS-2000");
    EXPECT_TRUE(kenwood.sendsMorse);
    // Hamlib cannot stop this radio's keyer, so Stop has to end its sending by switching it to
    // receive.
    EXPECT_FALSE(kenwood.stopsMorse);
    const HamlibModel yaesu = named(models, "Yaesu FT-991");
    EXPECT_TRUE(yaesu.catTransmit);
    EXPECT_EQ(defaultSerialRate(icom.id), 115200);
    // The list arrives sorted: sorting it once more must change nothing.
    EXPECT_EQ(models, sortedByMakerAndModel(models));
}

TEST(HamlibModels, sortByMakerThenModelWithoutRegardToCase) {
    // Two spellings of one maker show the rule. Without regard to case, "icom" IC-9700 follows
    // "Icom" IC-7300, giving 4, 2, 1, 3; a plain comparison would put the small letter after
    // "Yaesu" and give 4, 2, 3, 1.
    const std::vector<HamlibModel> sorted = sortedByMakerAndModel({
        {.id = 3, .maker = "Yaesu", .model = "FT-991"},
        {.id = 1, .maker = "icom", .model = "IC-9700"},
        {.id = 2, .maker = "Icom", .model = "IC-7300"},
        {.id = 4, .maker = "AOR", .model = "AR7030"},
    });
    std::vector<int> ids;
    std::transform(sorted.begin(), sorted.end(), std::back_inserter(ids),
                   [](const HamlibModel& m) { return m.id; });
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 1, 3}));
}

// Both modem lines low from the open on, but for the one that switches transmit and RTS where
// the model flow-controls with it; a daemon's configuration is its own.
TEST(HamlibConfiguration, holdsTheLinesNotUsedForTransmitLow) {
    struct Case {
        const char* name;
        RadioSettings settings;
        PortFacts port;
        Conf expected;
    };
    const std::string at = "/dev/ttyUSB0";
    // The pairs are compared as vectors, so their order counts too. With RTS as the switch at
    // 9600, for example, the rate is passed on, ptt_type is RTS and only DTR is held low, since
    // RTS must stay free to move.
    const std::vector<Case> cases{
        {"CAT",
         {},
         {true, false},
         {{"rig_pathname", at}, {"ptt_type", "RIG"}, {"rts_state", "OFF"}, {"dtr_state", "OFF"}}},
        {"RTS at 9600",
         {.serialRate = 9600, .transmit = TransmitSwitch::Rts},
         {true, false},
         {{"rig_pathname", at},
          {"serial_speed", "9600"},
          {"ptt_type", "RTS"},
          {"dtr_state", "OFF"}}},
        {"DTR",
         {.transmit = TransmitSwitch::Dtr},
         {true, false},
         {{"rig_pathname", at}, {"ptt_type", "DTR"}, {"rts_state", "OFF"}}},
        {"none",
         {.transmit = TransmitSwitch::None},
         {true, false},
         {{"rig_pathname", at}, {"ptt_type", "None"}, {"rts_state", "OFF"}, {"dtr_state", "OFF"}}},
        {"CAT with RTS/CTS flow control",
         {},
         {true, true},
         {{"rig_pathname", at}, {"ptt_type", "RIG"}, {"dtr_state", "OFF"}}},
        {"a port without modem lines",
         {.serialRate = 9600},
         {.serial = true, .modemLines = false},
         {{"rig_pathname", at}, {"serial_speed", "9600"}, {"ptt_type", "RIG"}}},
        {"a daemon", {.serialRate = 9600}, {false, false, true}, {{"rig_pathname", at}}},
        {"no port", {.serialRate = 9600}, {}, {{"rig_pathname", at}, {"ptt_type", "RIG"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hamlibConfiguration(at, c.settings, c.port), c.expected) << c.name;
}

// Every configuration a serial radio gets is one the installed Hamlib takes.
TEST(HamlibConfiguration, isTakenByHamlib) {
    for (TransmitSwitch how :
         {TransmitSwitch::Cat, TransmitSwitch::Rts, TransmitSwitch::Dtr, TransmitSwitch::None}) {
        RIG* rig = rig_init(3073); // Icom IC-7300
        ASSERT_NE(rig, nullptr);
        // Hamlib itself judges each pair, so a misspelt name or value fails here even if the table
        // above expects the same mistake.
        for (const auto& [name, value] :
             hamlibConfiguration("/dev/ttyUSB0", {.serialRate = 19200, .transmit = how}, {true}))
            EXPECT_EQ(rig_set_conf(rig, rig_token_lookup(rig, name.c_str()), value.c_str()), RIG_OK)
                << name << '=' << value;
        rig_cleanup(rig);
        // Each switch must come back from its own name, or a choice stored by name would change
        // when read.
        EXPECT_EQ(transmitSwitchNamed(transmitSwitchName(how)), how);
    }
    EXPECT_EQ(transmitSwitchNamed("XYZ"), std::nullopt);
}

// A model that flow-controls with RTS (the FT-991): Hamlib refuses to open it with RTS held,
// and opens it (here: tries the device) with the configuration it gets.
TEST(HamlibConfiguration, letsAModelWithRtsCtsHandshakeOpen) {
    // Returns Hamlib's status from rig_open(), where errors are negative codes. The handle is
    // closed only if it was opened, but cleaned up in either case.
    const auto openWith = [](const Conf& conf) {
        rig_set_debug(RIG_DEBUG_NONE);
        RIG* rig = rig_init(1035); // Yaesu FT-991
        EXPECT_NE(rig, nullptr);
        char handshake[32] = {};
        // Confirms what the test rests on: this model uses hardware flow control unless told
        // otherwise.
        rig_get_conf2(rig, rig_token_lookup(rig, "serial_handshake"), handshake, sizeof handshake);
        EXPECT_STREQ(handshake, "Hardware");
        for (const auto& [name, value] : conf)
            rig_set_conf(rig, rig_token_lookup(rig, name.c_str()), value.c_str());
        const int status = rig_open(rig);
        if (status == RIG_OK)
            rig_close(rig);
        rig_cleanup(rig);
        return status;
    };
    const std::string missing = "/dev/no-radio-here";
    // An IO error is the good result here: the configuration was accepted and only the missing
    // device stopped the opening. The next line leaves out the flow control fact, so RTS is held
    // low and Hamlib rejects the configuration itself.
    EXPECT_EQ(openWith(hamlibConfiguration(missing, {}, {true, true})), -RIG_EIO);
    EXPECT_EQ(openWith(hamlibConfiguration(missing, {}, {true, false})), -RIG_ECONF);
}

// Letters become capitals, and a carriage return and a line feed each become a blank, hence the
// two before "+". What the radio cannot key is dropped without a substitute: the asterisk, the two
// non-ASCII letters and the control character, which leaves "GRE".
TEST(RadioMorseText, keepsWhatARadioKeysAndLeavesOutTheRest) {
    EXPECT_EQ(radioMorseText(u"cq de dl1abc\r\n+"), "CQ DE DL1ABC  +");
    EXPECT_EQ(radioMorseText(u"*vvv? 73/="), "VVV? 73/=");
    EXPECT_EQ(radioMorseText(u"gr\u00fc\u00dfe\x01"), "GRE");
}
