// Hamlib's radio models as the transceiver window offers them, and what each can do, read from
// the library through its functions only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace transceiver {

struct HamlibModel {
    int id = 0;
    std::string maker;        // as Hamlib names them, e.g. "Icom"
    std::string model;        // e.g. "IC-7300"
    bool catTransmit = false; // switches transmit with a command of its own
    bool sendsMorse = false;  // keys Morse text with the radio's own keyer
    bool stopsMorse = false;  // Hamlib can stop that keying
    bool serial = false;      // reached over a serial port
    bool network = false;     // reached as host:port

    // "<maker> <model>", e.g. "Icom IC-7300" or "Hamlib NET rigctl".
    std::string name() const { return maker + ' ' + model; }
    bool operator==(const HamlibModel&) const = default;
};

// Sorted by maker, then model, letter case aside (as a user looks them up).
std::vector<HamlibModel> sortedByMakerAndModel(std::vector<HamlibModel> models);

// The model called `name` (see HamlibModel::name), if any.
std::optional<HamlibModel> modelNamed(const std::vector<HamlibModel>& models,
                                      std::string_view name);

// Every model the installed Hamlib knows, sorted.
std::vector<HamlibModel> hamlibModels();

// The serial rate Hamlib uses for `modelId` unless told otherwise; 0 when it has none.
int defaultSerialRate(int modelId);

} // namespace transceiver
