-- Version 4: playlist rows keep their own duration and item data; the
-- scratchpads go.
CREATE TABLE upgrade_playlist AS SELECT * FROM playlist;
DROP TABLE playlist;
CREATE TABLE playlist (
  station INT NOT NULL REFERENCES stations,
  slot DATETIME,
  pos INT,
  item INT REFERENCES items,
  duration REAL DEFAULT NULL,
  xmltype VARCHAR DEFAULT NULL,
  xmldata TEXT DEFAULT NULL,
  PRIMARY KEY (station, slot, pos)
);
INSERT INTO playlist (station, slot, pos, item, duration, xmldata)
  SELECT station, slot, pos, item, (SELECT duration FROM items WHERE items.idx = upgrade_playlist.item), xmldata
  FROM upgrade_playlist;
DROP TABLE upgrade_playlist;
DROP TABLE scratchpadItems;
DROP TABLE scratchpads;
