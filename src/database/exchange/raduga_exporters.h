#pragma once

// Raduga, an external playout system that plays file lists. The album
// exporters write one file name per line (*.alb); the rotation exporters an
// INI-like section (*.rotation): "[playlist]", the number of entries,
// "NextIndex=1" and one "File<n>=<file name>" per item. Each in database order
// and in random order. Only file items can be exported: any other item ends
// the export and no file is written.

#include <string>

#include "database/exchange/db_exchange.h"

namespace korvandi {

inline constexpr const char* kOnlyFilesSupported =
    "Error: Cannot export the item \"%s\" - only files are supported.";

class TBaseRadugaAlbumDBExporter : public TLineBasedDBExporter {
protected:
    using TLineBasedDBExporter::TLineBasedDBExporter;
    std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) override;
};

class TRadugaAlbumDBExporter final : public TBaseRadugaAlbumDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TRadugaAlbumDBExporter(const TCreateArgs& iArgs) : TBaseRadugaAlbumDBExporter(iArgs) {}
};

class TShuffledRadugaAlbumDBExporter final : public TBaseRadugaAlbumDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TShuffledRadugaAlbumDBExporter(const TCreateArgs& iArgs) : TBaseRadugaAlbumDBExporter(iArgs) {}

protected:
    bool IsShuffled() override { return true; }
};

// Counts its entries from 1; an item that fails still takes its number.
class TBaseRadugaRotationDBExporter : public TLineBasedDBExporter {
protected:
    using TLineBasedDBExporter::TLineBasedDBExporter;
    void WriteHeader(int iCount, std::vector<std::string>& ioLines) override;
    std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) override;

private:
    int fEntry = 0;
};

class TRadugaRotationDBExporter final : public TBaseRadugaRotationDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TRadugaRotationDBExporter(const TCreateArgs& iArgs) : TBaseRadugaRotationDBExporter(iArgs) {}
};

class TShuffledRadugaRotationDBExporter final : public TBaseRadugaRotationDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TShuffledRadugaRotationDBExporter(const TCreateArgs& iArgs) : TBaseRadugaRotationDBExporter(iArgs) {}

protected:
    bool IsShuffled() override { return true; }
};

} // namespace korvandi
