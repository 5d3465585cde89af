/*
 * Puts itself in place as the program's MIDI port system for as long as the object lives. Opened
 * ports refer back to it, so they have to be closed before it is destroyed. An open input is found
 * by its index in fOpenInputs, through which Play and Fail call its handlers directly on the
 * calling thread; an output adds what it is sent to Sent under its index.
 */
#pragma once

// MIDI ports that live in the test: inputs the test plays messages into and
// outputs that keep what was sent.

#include <map>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "remote/hardware/midi_ports.h"

namespace korvandi::test {

class TFakeMidiPorts final : public IMidiPorts {
public:
    TFakeMidiPorts() { SetMidiPorts(this); }
    ~TFakeMidiPorts() override { SetMidiPorts(nullptr); }

    std::vector<std::string> InputNames() override { return Inputs; }
    std::vector<std::string> OutputNames() override { return Outputs; }
    std::unique_ptr<IMidiInput> OpenInput(int iIndex, TMidiInputHandlers iHandlers) override {
        if (iIndex < 0 || size_t(iIndex) >= Inputs.size()) throw Exception("no such input");
        return std::make_unique<TInput>(*this, iIndex, std::move(iHandlers));
    }
    std::unique_ptr<IMidiOutput> OpenOutput(int iIndex) override {
        if (iIndex < 0 || size_t(iIndex) >= Outputs.size()) throw Exception("no such output");
        ++OpenOutputs;
        return std::make_unique<TOutput>(*this, iIndex);
    }

    // Plays bytes into an open input as the MIDI system's thread would.
    void Play(int iIndex, const std::string& iBytes) {
        // A failed ASSERT_TRUE leaves only Play, not the test that called it, which goes on with
        // its next line.
        ASSERT_TRUE(fOpenInputs.count(iIndex)) << "input " << iIndex << " is not open";
        fOpenInputs[iIndex]->Message(iBytes);
    }
    void Fail(int iIndex, const std::string& iText) { fOpenInputs[iIndex]->Error(iText); }
    bool InputOpen(int iIndex) const { return fOpenInputs.count(iIndex) != 0; }

    std::vector<std::string> Inputs{"In A", "In B"};
    std::vector<std::string> Outputs{"Out A", "Out B"};
    // Per output: every message sent, as bytes.
    std::map<int, std::vector<std::string>> Sent;
    int OpenOutputs = 0;

private:
    struct TInput final : IMidiInput {
        TInput(TFakeMidiPorts& iPorts, int iIndex, TMidiInputHandlers iHandlers) : Ports(iPorts), Index(iIndex) {
            // Only the address of the member is stored, so this can come before the handlers are
            // moved in. It holds until the destructor erases it, as the input stays where it was
            // allocated.
            Ports.fOpenInputs[Index] = &Handlers;
            Handlers = std::move(iHandlers);
        }
        ~TInput() override { Ports.fOpenInputs.erase(Index); }
        TFakeMidiPorts& Ports;
        int Index;
        TMidiInputHandlers Handlers;
    };
    struct TOutput final : IMidiOutput {
        TOutput(TFakeMidiPorts& iPorts, int iIndex) : Ports(iPorts), Index(iIndex) {}
        ~TOutput() override { --Ports.OpenOutputs; }
        void Send(const std::string& iBytes) override { Ports.Sent[Index].push_back(iBytes); }
        TFakeMidiPorts& Ports;
        int Index;
    };
    std::map<int, TMidiInputHandlers*> fOpenInputs;
};

} // namespace korvandi::test
