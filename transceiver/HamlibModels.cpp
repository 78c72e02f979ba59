/*
 * Builds the model list by loading Hamlib's backends and letting the library call back once per
 * model; the callback turns its capabilities into plain values, and the result is sorted for
 * display. Name lookup works on such a list alone, while the default serial rate comes from a
 * short-lived rig handle.
 */
#include "transceiver/HamlibModels.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <tuple>

namespace transceiver {
namespace {

std::string lowered(std::string_view text) {
    std::string lower(text);
    // Through unsigned char, because tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string caps(rig_model_t id, rig_caps_cptr_e which) {
    const char* text = rig_get_caps_cptr(id, which);
    // A std::string must not be built from a null pointer, so a missing text becomes empty.
    return text ? text : "";
}

bool has(rig_model_t id, rig_function_e function) {
    return rig_get_function_ptr(id, function) != nullptr;
}

// `data` must be the vector that hamlibModels passes. The values follow HamlibModel's field order,
// and swapping two of the flags would still compile. A port neither serial nor network leaves both
// flags false.
int addModel(rig_model_t id, rig_ptr_t data) {
    auto& models = *static_cast<std::vector<HamlibModel>*>(data);
    const long long port = rig_get_caps_int(id, RIG_CAPS_PORT_TYPE);
    models.push_back({static_cast<int>(id), caps(id, RIG_CAPS_MFG_NAME_CPTR),
                      caps(id, RIG_CAPS_MODEL_NAME_CPTR), has(id, RIG_FUNCTION_SET_PTT),
                      has(id, RIG_FUNCTION_SEND_MORSE), has(id, RIG_FUNCTION_STOP_MORSE),
                      port == RIG_PORT_SERIAL, port == RIG_PORT_NETWORK});
    return 1; // go on
}

} // namespace

std::vector<HamlibModel> sortedByMakerAndModel(std::vector<HamlibModel> models) {
    std::stable_sort(models.begin(), models.end(), [](const auto& a, const auto& b) {
        // The tuples refer to the lowered temporaries, which live until the comparison is done.
        // The id settles equal names.
        return std::forward_as_tuple(lowered(a.maker), lowered(a.model), a.id) <
               std::forward_as_tuple(lowered(b.maker), lowered(b.model), b.id);
    });
    return models;
}

std::optional<HamlibModel> modelNamed(const std::vector<HamlibModel>& models,
                                      std::string_view name) {
    // Matches exactly, letter case included, unlike the sort; among duplicates the first wins.
    const auto found = std::find_if(models.begin(), models.end(),
                                    [name](const HamlibModel& m) { return m.name() == name; });
    if (found == models.end())
        return std::nullopt;
    return *found;
}

std::vector<HamlibModel> hamlibModels() {
    rig_set_debug(RIG_DEBUG_NONE);
    // Must come before the listing, which covers only models whose backends are loaded.
    rig_load_all_backends();
    std::vector<HamlibModel> models;
    rig_list_foreach_model(addModel, &models);
    return sortedByMakerAndModel(std::move(models));
}

int defaultSerialRate(int modelId) {
    RIG* rig = rig_init(static_cast<rig_model_t>(modelId));
    if (!rig)
        return 0;
    char rate[32] = {};
    const int got = rig_get_conf2(rig, rig_token_lookup(rig, "serial_speed"), rate, sizeof rate);
    // Released before the result is judged, so both outcomes free the handle; the text is already
    // in `rate`.
    rig_cleanup(rig);
    return got == RIG_OK ? std::atoi(rate) : 0;
}

} // namespace transceiver
