-- Version 11: one config row per name; playlist rows found by item.
CREATE TABLE upgrade_config AS SELECT * FROM config;
DROP TABLE config;
CREATE TABLE config (
  name VARCHAR PRIMARY KEY,
  value VARCHAR
);
INSERT OR REPLACE INTO config (name, value) SELECT name, value FROM upgrade_config WHERE name IS NOT NULL ORDER BY rowid;
DROP TABLE upgrade_config;
CREATE INDEX playlist_stationitemslot ON playlist (station, item, slot);
