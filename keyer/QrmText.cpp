/*
 * Makes up the traffic of one station from fixed word lists and a seeded generator. The
 * constructor draws two call signs; each transmission then picks one of five message forms around
 * them and may replace the other station's call for the next one. Every choice advances the same
 * generator, so adding, dropping or reordering a draw changes all later text from a given seed.
 */
#include "keyer/QrmText.h"

#include <array>
#include <string_view>

namespace brenoxex {
namespace {

// The size is written by hand: with an entry too few, the last would be an empty prefix that pick
// can still draw.
constexpr std::array<std::string_view, 24> kPrefixes = {
    "DL", "DK",  "DJ", "G",  "M",  "F", "I", "EA", "OK", "SP", "PA", "ON",
    "OE", "HB9", "SM", "LA", "OH", "W", "K", "N",  "VE", "JA", "YO", "UA"};
constexpr std::array<std::string_view, 12> kNames = {
    "JIM", "ANNA", "PETE", "KLAUS", "MARIA", "BOB", "JAN", "EVA", "TOM", "LUC", "IGOR", "SUE"};
constexpr std::array<std::string_view, 10> kPlaces = {"BERLIN", "LONDON", "PARIS",  "OSLO", "ROMA",
                                                      "PRAHA",  "WIEN",   "MADRID", "BERN", "KIEL"};
constexpr std::array<std::string_view, 5> kReports = {"599", "579", "569", "459", "339"};

template <std::size_t N>
std::string_view pick(Random& random, const std::array<std::string_view, N>& list) {
    return list[static_cast<std::size_t>(random.below(static_cast<int>(N)))];
}

std::string repeated(std::string_view word, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        if (i > 0)
            text += ' ';
        text += word;
    }
    return text;
}

} // namespace

std::string randomCallSign(Random& random) {
    std::string call(pick(random, kPrefixes));
    call += static_cast<char>('0' + random.below(10));
    // One to three letters, as below(3) gives 0 to 2: "DL", 4 and two letters make "DL4KQ".
    const int letters = 1 + random.below(3);
    for (int i = 0; i < letters; ++i)
        call += static_cast<char>('A' + random.below(26));
    return call;
}

// The calls draw from random_, so it has to stay declared ahead of them: members are initialised
// in declaration order.
QrmText::QrmText(std::uint64_t seed)
    : random_(seed), ownCall_(randomCallSign(random_)), otherCall_(randomCallSign(random_)) {}

std::string QrmText::nextTransmission() {
    const std::string de = otherCall_ + " DE " + ownCall_;
    std::string text;
    switch (random_.below(5)) {
    case 0:
        text = repeated("CQ", 3) + " DE " + repeated(ownCall_, 2) + " K";
        break;
    case 1: {
        // Drawn once and sent twice, so both copies of the report agree.
        const std::string_view report = pick(random_, kReports);
        text = de + " GM TNX FER CALL = UR RST " + std::string(report) + " " + std::string(report) +
               " = NAME " + std::string(pick(random_, kNames)) + " = QTH " +
               std::string(pick(random_, kPlaces)) + " = HW? " + de + " K";
        break;
    }
    case 2:
        text = de + " TNX FER QSO 73 ES GL " + de + " SK";
        break;
    case 3:
        // The serial number runs from 1 to 999, without leading zeros.
        text = "TEST " + ownCall_ + " " + otherCall_ + " 5NN " +
               std::to_string(1 + random_.below(999)) + " TU";
        break;
    default:
        text = "QRZ? DE " + ownCall_ + " K";
        break;
    }
    // Now and then the station works someone new.
    if (random_.below(3) == 0)
        otherCall_ = randomCallSign(random_);
    // The text was built before the swap, so a new call is first heard in a later transmission.
    return text;
}

} // namespace brenoxex
