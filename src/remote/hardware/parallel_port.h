#pragma once

// The registers of the parallel ports for scripts (studio lamps, relays):
// IOPort(address) gives an IIOPort for one register. The registers are
// reached through ppdev on /dev/parportN, the port known by its classic base
// address: 378h is parport0, 278h parport1, 3BCh parport2; a register is the
// base plus 0 (data), 1 (status, read only) or 2 (control). Each port is
// opened and claimed once for the process, on the first use of one of its
// registers, under a lock.

#include <cstdint>
#include <memory>
#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"

namespace korvandi {

inline constexpr const char* kIOPortLoadError = "Error loading inpout32.dll.";

// Byte access to the registers; raises Exception with the cause.
class IPortRegisters {
public:
    virtual ~IPortRegisters() = default;
    // Checks that the register can be reached (opens its port).
    virtual void Open(uint16_t iAddress) = 0;
    virtual uint8_t Read(uint16_t iAddress) = 0;
    virtual void Write(uint16_t iAddress, uint8_t iValue) = 0;
};

IPortRegisters& PortRegisters();
// For tests: iRegisters stands for the system's until set back to null.
void SetPortRegisters(IPortRegisters* iRegisters);

class IIOPort : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{428CE516-C168-4C44-A468-D482D12355CC}");
    virtual uint8_t Read() = 0;
    virtual void Write(uint8_t iValue) = 0;
    // Read, combined with the value, written back; not atomic against other writers.
    virtual void WriteAND(uint8_t iValue) = 0;
    virtual void WriteOR(uint8_t iValue) = 0;
    virtual void WriteXOR(uint8_t iValue) = 0;
};

class TIOPort final : public TInterfacedObject, public virtual IIOPort {
public:
    // Raises "Error loading inpout32.dll." when the register cannot be
    // reached; the cause goes to the system log.
    explicit TIOPort(uint16_t iAddress);
    uint8_t Read() override { return PortRegisters().Read(fAddress); }
    void Write(uint8_t iValue) override { PortRegisters().Write(fAddress, iValue); }
    void WriteAND(uint8_t iValue) override { Write(uint8_t(Read() & iValue)); }
    void WriteOR(uint8_t iValue) override { Write(uint8_t(Read() | iValue)); }
    void WriteXOR(uint8_t iValue) override { Write(uint8_t(Read() ^ iValue)); }

private:
    const uint16_t fAddress;
};

// The script function IOPort.
TRef<IIOPort> IOPort(uint16_t iPort);

} // namespace korvandi
