/*
 * Rewrites coded frames so that each key frame carries the parameter sets a decoder needs. split
 * cuts an Annex B buffer into NAL units, setIndex maps parameter-set units to a slot of kept_, and
 * learn replaces a slot with the sets a buffer brings. restart seeds the slots from extradata, or
 * for MPEG-4 keeps the whole extradata as configuration_. frame learns from each frame before
 * deciding whether to put the kept sets in front, and copies MJPEG frames unchanged.
 */
#include "cameras/rtsp/dvrParameterSets.h"

#include <algorithm>

namespace {

constexpr std::uint8_t startCode[] = {0, 0, 0, 1};

// The number of slots in kept_; it is 0 for MPEG-4 and MJPEG, so complete's all_of over no slots
// is true for MJPEG.
std::size_t kindCount(dvrRtspCodecs::Family family) {
    switch (family) {
    case dvrRtspCodecs::Family::h264:
        return 2; // SPS, PPS
    case dvrRtspCodecs::Family::h265:
        return 3; // VPS, SPS, PPS
    default:
        return 0;
    }
}

// An MPEG-4 Part 2 key frame that carries its configuration starts it with a visual object
// sequence (0xB0) or a video object layer (0x20-0x2F).
bool hasMpeg4Configuration(const std::uint8_t* data, std::size_t size) {
    // The scan looks at each 00 00 01 xx and stops at the first picture start, so configuration
    // found after the picture does not count.
    for (std::size_t at = 0; at + 3 < size; ++at)
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            std::uint8_t code = data[at + 3];
            if (code == 0xB0 || (code >= 0x20 && code <= 0x2F))
                return true;
            if (code == 0xB6) // the picture itself
                return false;
        }
    return false;
}

} // namespace

dvrParameterSets::dvrParameterSets(dvrRtspCodecs::Family family) : family_(family), kept_(kindCount(family)) {}

// Each unit runs from after its start code to the start of the next one, and the last runs to the
// end. A zero before 00 00 01 counts as part of a four-byte start code: for 00 00 00 01 65, start
// is 0 and data begins at offset 4, and that zero is left out of the previous unit.
std::vector<dvrParameterSets::Unit> dvrParameterSets::split(const std::uint8_t* data, std::size_t size) {
    std::vector<Unit> units;
    std::size_t at = 0;
    while (at + 3 <= size) {
        if (data[at] == 0 && data[at + 1] == 0 && data[at + 2] == 1) {
            std::size_t start = at > 0 && data[at - 1] == 0 ? at - 1 : at;
            if (!units.empty()) {
                Unit& previous = units.back();
                previous.size = start - static_cast<std::size_t>(previous.data - data);
            }
            units.push_back({data + at + 3, size - (at + 3), start});
            at += 3;
        } else {
            ++at;
        }
    }
    return units;
}

// For H.264 the type is the low 5 bits (7 SPS, 8 PPS); for H.265 it is bits 1 to 6 (32 VPS, 33
// SPS, 34 PPS). kept_ is therefore ordered VPS, SPS, PPS, the order frame writes them in.
int dvrParameterSets::setIndex(const Unit& unit) const {
    if (unit.size == 0)
        return -1;
    if (family_ == dvrRtspCodecs::Family::h264) {
        int type = unit.data[0] & 0x1F;
        return type == 7 ? 0 : type == 8 ? 1 : -1;
    }
    if (family_ == dvrRtspCodecs::Family::h265) {
        int type = (unit.data[0] >> 1) & 0x3F;
        return type >= 32 && type <= 34 ? type - 32 : -1;
    }
    return -1;
}

bool dvrParameterSets::isDelimiter(const Unit& unit) const {
    if (unit.size == 0)
        return false;
    if (family_ == dvrRtspCodecs::Family::h264)
        return (unit.data[0] & 0x1F) == 9;
    return family_ == dvrRtspCodecs::Family::h265 && ((unit.data[0] >> 1) & 0x3F) == 35;
}

// The first set of a kind in one buffer clears the old slot, and further ones of that kind in the
// same buffer are appended, so several SPS or PPS sent together stay together.
void dvrParameterSets::learn(const std::vector<Unit>& units) {
    std::vector<bool> replaced(kept_.size(), false);
    for (const Unit& unit : units) {
        int index = setIndex(unit);
        if (index < 0)
            continue;
        std::vector<std::uint8_t>& kind = kept_[static_cast<std::size_t>(index)];
        // The sets a frame brings replace the older ones of their kind.
        if (!replaced[static_cast<std::size_t>(index)])
            kind.clear();
        replaced[static_cast<std::size_t>(index)] = true;
        // A unit that would take the slot past maximumKept is dropped, while the slot still counts
        // as replaced.
        if (kind.size() + sizeof startCode + unit.size > maximumKept)
            continue;
        kind.insert(kind.end(), std::begin(startCode), std::end(startCode));
        kind.insert(kind.end(), unit.data, unit.data + unit.size);
    }
}

void dvrParameterSets::restart(const std::uint8_t* extradata, std::size_t size) {
    for (std::vector<std::uint8_t>& kind : kept_)
        kind.clear();
    configuration_.clear();
    // Without extradata every slot stays empty until the stream brings its own sets.
    if (!extradata || size == 0)
        return;
    if (family_ == dvrRtspCodecs::Family::mpeg4) {
        // MPEG-4 extradata above maximumKept is not kept, which leaves complete false.
        if (size <= maximumKept)
            configuration_.assign(extradata, extradata + size);
        return;
    }
    learn(split(extradata, size));
}

bool dvrParameterSets::complete() const {
    if (family_ == dvrRtspCodecs::Family::mpeg4)
        return !configuration_.empty();
    return std::all_of(kept_.begin(), kept_.end(), [](const auto& kind) { return !kind.empty(); });
}

void dvrParameterSets::frame(const std::uint8_t* data, std::size_t size, bool keyFrame,
                             std::vector<std::uint8_t>& out) {
    out.clear();
    if (family_ == dvrRtspCodecs::Family::mjpeg) {
        out.assign(data, data + size);
        return;
    }
    if (family_ == dvrRtspCodecs::Family::mpeg4) {
        // A key frame that already begins with its configuration gets no second copy.
        if (keyFrame && !hasMpeg4Configuration(data, size))
            out.assign(configuration_.begin(), configuration_.end());
        out.insert(out.end(), data, data + size);
        return;
    }
    std::vector<Unit> units = split(data, size);
    // Sets in this frame are learned first, so what is inserted below is never older than the
    // frame's own.
    learn(units);
    std::vector<bool> carried(kept_.size(), false);
    for (const Unit& unit : units)
        if (int index = setIndex(unit); index >= 0)
            carried[static_cast<std::size_t>(index)] = true;
    // Only a key frame missing at least one kind gets an insertion, and then every kept kind goes
    // in. A non-key frame, or a key frame with all kinds, is copied as it is.
    bool insert = keyFrame && std::find(carried.begin(), carried.end(), false) != carried.end();
    if (!insert) {
        out.assign(data, data + size);
        return;
    }
    // The sets go after a leading delimiter, before everything else of the access unit.
    std::size_t split = 0;
    if (!units.empty() && isDelimiter(units.front()))
        split = units.size() > 1 ? units[1].start : size;
    out.reserve(size + maximumKept);
    out.insert(out.end(), data, data + split);
    for (const std::vector<std::uint8_t>& kind : kept_)
        out.insert(out.end(), kind.begin(), kind.end());
    out.insert(out.end(), data + split, data + size);
}
