#include "transceiver/SerialLines.h"

namespace transceiver {

SerialLines serialLines(TransmitMethod method, bool hardwareHandshake) {
    const unsigned low = hardwareHandshake ? kDtr : kRts | kDtr;
    switch (method) {
    case TransmitMethod::Rts:
        return {low, kRts};
    case TransmitMethod::Dtr:
        return {low, kDtr};
    case TransmitMethod::Cat:
    case TransmitMethod::None:
        break;
    }
    return {low, kNoLine};
}

std::vector<std::pair<std::string, std::string>> hamlibLineConf(TransmitMethod method,
                                                                bool hardwareHandshake) {
    static constexpr const char* kPttType[] = {"RIG", "RTS", "DTR", "None"};
    const SerialLines lines = serialLines(method, hardwareHandshake);
    std::vector<std::pair<std::string, std::string>> conf{
        {"ptt_type", kPttType[static_cast<int>(method)]}};
    if ((lines.lowAtOpen & kRts) && lines.transmitLine != kRts)
        conf.emplace_back("rts_state", "OFF");
    if ((lines.lowAtOpen & kDtr) && lines.transmitLine != kDtr)
        conf.emplace_back("dtr_state", "OFF");
    return conf;
}

} // namespace transceiver
