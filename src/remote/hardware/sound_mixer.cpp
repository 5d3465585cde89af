/*
 * Reads and changes the mute state and volume of sound cards through ALSA's simple mixer API.
 * Opening a device loads the card's elements and sorts them once into at most two lists, one per
 * destination; later calls find their element by position through Line() and pick the playback or
 * capture functions through Capture(). ALSA error codes are turned into exceptions by Check().
 * Mixers() hands out the ALSA implementation unless a replacement has been set.
 */
#include "remote/hardware/sound_mixer.h"

#include <alsa/asoundlib.h>

#include <atomic>

#include "platform/exception.h"

namespace korvandi {

namespace {

// Starting from -1 asks ALSA for the first card, and a card of -1 ends the walk. Card numbers can
// have gaps: with cards 0 and 2 the result is {0, 2}, so device 1 is card 2.
std::vector<int> Cards() {
    std::vector<int> cards;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        cards.push_back(card);
    return cards;
}

// ALSA returns its errors as negative codes, so the text comes from the result and not from errno.
void Check(int iResult, const std::string& iWhat) {
    if (iResult < 0) throw Exception(iWhat + ": " + snd_strerror(iResult));
}

class TAlsaMixerDevice final : public IMixerDevice {
public:
    explicit TAlsaMixerDevice(int iCard) {
        const std::string name = "hw:" + std::to_string(iCard);
        Check(snd_mixer_open(&fMixer, 0), name);
        // A constructor that throws does not run the destructor, so the handle is closed here
        // before the exception goes on.
        try {
            Check(snd_mixer_attach(fMixer, name.c_str()), name);
            Check(snd_mixer_selem_register(fMixer, nullptr, nullptr), name);
            Check(snd_mixer_load(fMixer), name);
        } catch (...) {
            snd_mixer_close(fMixer);
            throw;
        }
        char* cardName = nullptr;
        if (snd_card_get_name(iCard, &cardName) == 0 && cardName) {
            fProductName = cardName;
            // ALSA allocates the name with malloc and leaves it to the caller to free.
            free(cardName);
        }
        // An element with both playback and capture controls enters both lists. The pointers
        // belong to fMixer and are valid until it is closed.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(fMixer); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e)) continue;
            if (snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_has_playback_switch(e))
                fLines[0].push_back(e);
            if (snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_has_capture_switch(e))
                fLines[1].push_back(e);
        }
        PutMasterFirst(fLines[0], "Master");
        PutMasterFirst(fLines[1], "Capture");
        // A card with capture elements only gets them as destination 0, so destinations are always
        // numbered without a gap. fCapture[0] then makes Capture(0) choose the capture functions.
        // With no elements in either list the count stays 0 and Line() rejects every request.
        if (fLines[0].empty()) {
            fLines[0].swap(fLines[1]);
            fCapture[0] = true;
        }
    }
    ~TAlsaMixerDevice() override { snd_mixer_close(fMixer); }

    std::string GetProductName() override { return fProductName; }
    // After the constructor, fLines[0] is empty only when fLines[1] is too, so this count is also
    // the bound for valid destination indices.
    int GetDestinationCount() override { return int(!fLines[0].empty()) + int(!fLines[1].empty()); }
    std::string GetLineName(int iDestination, int iSource) override { return snd_mixer_selem_get_name(Line(iDestination, iSource)); }
    int GetSourceCount(int iDestination) override {
        if (iDestination < 0 || iDestination >= GetDestinationCount()) return 0;
        // The destination's own line at index 0 is not a source. The check above ensures that the
        // list has at least that one entry.
        return int(fLines[iDestination].size()) - 1;
    }
    // Judges by the front left channel alone. A line without a switch counts as not muted, whereas
    // SetMute() throws for it.
    bool IsMuted(int iDestination, int iSource) override {
        snd_mixer_elem_t* e = Line(iDestination, iSource);
        int on = 1;
        if (Capture(iDestination)) {
            if (!snd_mixer_selem_has_capture_switch(e)) return false;
            Check(snd_mixer_selem_get_capture_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on), "capture switch");
        } else {
            if (!snd_mixer_selem_has_playback_switch(e)) return false;
            Check(snd_mixer_selem_get_playback_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &on), "playback switch");
        }
        return on == 0;
    }
    void SetMute(int iDestination, int iSource, bool iValue) override {
        snd_mixer_elem_t* e = Line(iDestination, iSource);
        if (Capture(iDestination)) {
            if (!snd_mixer_selem_has_capture_switch(e)) throw Exception(std::string(snd_mixer_selem_get_name(e)) + ": no mute control");
            // The ALSA switch is 1 while sound passes, so muting writes 0, on all channels at
            // once.
            Check(snd_mixer_selem_set_capture_switch_all(e, iValue ? 0 : 1), "capture switch");
        } else {
            if (!snd_mixer_selem_has_playback_switch(e)) throw Exception(std::string(snd_mixer_selem_get_name(e)) + ": no mute control");
            Check(snd_mixer_selem_set_playback_switch_all(e, iValue ? 0 : 1), "playback switch");
        }
    }
    void GetVolume(int iDestination, int iSource, int& oLeft, int& oRight) override {
        snd_mixer_elem_t* e = Line(iDestination, iSource);
        long low = 0, high = 0, left = 0, right = 0;
        if (Capture(iDestination)) {
            Check(snd_mixer_selem_get_capture_volume_range(e, &low, &high), "capture volume");
            Check(snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left), "capture volume");
            // A line without a right channel reports the left value on both sides.
            if (snd_mixer_selem_get_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) right = left;
        } else {
            Check(snd_mixer_selem_get_playback_volume_range(e, &low, &high), "playback volume");
            Check(snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left), "playback volume");
            if (snd_mixer_selem_get_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) right = left;
        }
        oLeft = Scale(left, low, high);
        oRight = Scale(right, low, high);
    }
    void SetVolume(int iDestination, int iSource, int iLeft, int iRight) override {
        snd_mixer_elem_t* e = Line(iDestination, iSource);
        long low = 0, high = 0;
        const bool capture = Capture(iDestination);
        Check(capture ? snd_mixer_selem_get_capture_volume_range(e, &low, &high)
                      : snd_mixer_selem_get_playback_volume_range(e, &low, &high), "volume");
        // Maps 0..65535 onto the element's own range, clamping first, and rounds down. With a
        // range of 0 to 100, 32768 becomes raw 50, which GetVolume() then reports as 32767, so a
        // value need not come back exactly.
        auto raw = [&](int iValue) { return low + (high - low) * long(std::clamp(iValue, 0, kMixerVolumeMax)) / kMixerVolumeMax; };
        if (capture) {
            Check(snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, raw(iLeft)), "capture volume");
            // A mono element has no right channel to set, so iRight is ignored for it.
            if (!snd_mixer_selem_is_capture_mono(e))
                Check(snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, raw(iRight)), "capture volume");
        } else {
            Check(snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, raw(iLeft)), "playback volume");
            if (!snd_mixer_selem_is_playback_mono(e))
                Check(snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, raw(iRight)), "playback volume");
        }
    }

private:
    static void PutMasterFirst(std::vector<snd_mixer_elem_t*>& ioLines, const char* iMaster) {
        const auto master = std::find_if(ioLines.begin(), ioLines.end(), [&](snd_mixer_elem_t* e) {
            return std::string(snd_mixer_selem_get_name(e)) == iMaster;
        });
        // Moves one element to the front and keeps the order of the others: {PCM, Headphone,
        // Master, Mic} becomes {Master, PCM, Headphone, Mic}. Without a match the first element
        // stays as the own line.
        if (master != ioLines.end()) std::rotate(ioLines.begin(), master, master + 1);
    }
    static int Scale(long iValue, long iLow, long iHigh) {
        // A range without extent gives 0, which also avoids dividing by zero.
        return iHigh > iLow ? int((iValue - iLow) * kMixerVolumeMax / (iHigh - iLow)) : 0;
    }
    bool Capture(int iDestination) const { return iDestination == 1 || fCapture[0]; }
    // Source -1 is stored at index 0, so three elements allow sources -1 to 1. The destination is
    // tested first because the size test already indexes fLines with it.
    snd_mixer_elem_t* Line(int iDestination, int iSource) {
        if (iDestination < 0 || iDestination >= GetDestinationCount() || iSource < -1 ||
            iSource + 1 >= int(fLines[iDestination].size()))
            throw Exception("No such mixer line (" + std::to_string(iDestination) + ", " + std::to_string(iSource) + ")");
        return fLines[iDestination][size_t(iSource + 1)];
    }

    snd_mixer_t* fMixer = nullptr;
    std::string fProductName;
    std::vector<snd_mixer_elem_t*> fLines[2];
    // Destination 0 holds the capture lines of a card without playback.
    bool fCapture[1] = {false};
};

class TAlsaMixers final : public IMixerSystem {
public:
    int GetDeviceCount() override { return int(Cards().size()); }
    std::unique_ptr<IMixerDevice> Open(int iDevice) override {
        // The cards are listed anew on each call, so the index refers to those present at this
        // moment.
        const std::vector<int> cards = Cards();
        if (iDevice < 0 || size_t(iDevice) >= cards.size())
            throw Exception("No such mixer device (" + std::to_string(iDevice) + ")");
        return std::make_unique<TAlsaMixerDevice>(cards[size_t(iDevice)]);
    }
};

// Not owned; whoever sets it must keep it alive while it is in use.
std::atomic<IMixerSystem*> gReplacement{nullptr};

} // namespace

IMixerSystem& Mixers() {
    static TAlsaMixers system;
    IMixerSystem* replacement = gReplacement.load(std::memory_order_acquire);
    return replacement ? *replacement : system;
}

void SetMixers(IMixerSystem* iMixers) {
    gReplacement.store(iMixers, std::memory_order_release);
}

} // namespace korvandi
