#pragma once
// An instrument that plays a flight from an IGC file: it opens any port, identifies itself with
// the script's serial number, lists one preselected track (or the script's tracks, none
// preselected, for the operator to choose from) and downloads the fixes of the file. The
// script is shared by every instance the factory below makes.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "file/FileException.h"
#include "gps/GPS.h"
#include "gps/IGCFile.h"
#include "gps/InstrumentFactory.h"

struct PlayScript {
    std::string igcPath;
    int serial = 0;
    // The serial numbers of the next instruments that identify, one each; then serial.
    std::deque<int> serials;
    // Tracks to choose from; empty: one, preselected.
    std::vector<std::string> tracks;
    // Thrown by the transfer when not empty.
    std::string downloadError;
    std::string closingNote;
    // Runs at the start of each transfer, on the row's worker.
    std::function<void()> onDownload;
};

class PlayedInstrument : public GPS {
public:
    PlayedInstrument() : GPS(false) {}

    static PlayScript& Script()
    {
        static PlayScript script;
        return script;
    }
    // Every type made as a played instrument.
    static const InstrumentFactory& Factory()
    {
        static const InstrumentFactory factory = [] {
            std::vector<InstrumentType> types;
            for (int type = 0; type <= kLastInstrumentType; ++type)
                types.push_back(static_cast<InstrumentType>(type));
            return InstrumentFactory({{types, [](InstrumentType, bool) -> std::unique_ptr<GPS> {
                                           return std::make_unique<PlayedInstrument>();
                                       }}});
        }();
        return factory;
    }

    std::string GetTypeName() const override { return "Played"; }
    SpeedList FillSpeedList(bool) const override { return {{{"4800", 4800}, {"9600", 9600}, {"19200", 19200}}, 1}; }
    bool Open(const std::string& portName, bool) override
    {
        m_PortName = portName;
        return true;
    }
    void Close() override {}
    void Identify(const IdentifyOptions&) override
    {
        // The port monitor makes instruments too: a serial number is taken when one identifies.
        if (!m_serial) {
            static std::mutex mutex;
            std::lock_guard lock(mutex);
            std::deque<int>& serials = Script().serials;
            m_serial = serials.empty() ? Script().serial : serials.front();
            if (!serials.empty())
                serials.pop_front();
        }
        m_SerialNo = *m_serial;
        m_Make = "Test";
        m_Model = "Player";
    }
    void ReadTrackList() override
    {
        if (Script().tracks.empty()) {
            GPS::ReadTrackList();
            return;
        }
        ClearTrackList();
        // Days long gone, so that none falls in the download window.
        int index = 0;
        for (const std::string& name : Script().tracks) {
            AddTrackListEntry(1 + index, 1, 2001, 10, 0, 0, 1, 0, 0, name, "", index, index);
            ++index;
        }
    }
    void DownloadTrack(int, ProgressBar* progress) override
    {
        if (Script().onDownload)
            Script().onDownload();
        if (!Script().downloadError.empty())
            throw FileException(Script().downloadError, 0);
        IGCFile file(Script().igcPath);
        if (!file.Load())
            throw FileException("Unreadable flight", 0);
        TrackFlight() = std::move(*file.TakeFlight());
        if (progress != nullptr)
            progress->SetPos(100);
    }
    std::string FinishSession() override { return Script().closingNote; }

    // A flight already transferred, for the verification alone.
    void Play(Flight flight) { TrackFlight() = std::move(flight); }

private:
    std::optional<int> m_serial;
};
