-- Version 11: one config row per name; playlist rows found by item.
ALTER TABLE config ADD PRIMARY KEY (name);
CREATE INDEX playlist_stationitemslot ON playlist (station, item, slot);
