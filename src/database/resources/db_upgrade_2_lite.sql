-- Version 2: XML data of playlist and scratchpad rows, indexes for the item lookups.
ALTER TABLE playlist ADD xmldata TEXT;
ALTER TABLE scratchpadItems ADD xmldata TEXT;
CREATE INDEX items_deleted ON items (deleted);
CREATE INDEX itemArtists_artist ON itemArtists (artist);
CREATE INDEX itemArtists_item ON itemArtists (item);
