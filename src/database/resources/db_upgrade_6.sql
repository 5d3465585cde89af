-- Version 6: total duration and comment of items, cue markers and cue data.
ALTER TABLE items ADD totalDuration REAL DEFAULT NULL;
ALTER TABLE items ADD comment TEXT;
CREATE TABLE item_cuemarkers (
  item INT NOT NULL REFERENCES items,
  type VARCHAR(32) NOT NULL,
  value REAL NOT NULL,
  PRIMARY KEY (item, type)
);
CREATE TABLE item_cuedata (
  item INT NOT NULL REFERENCES items,
  class VARCHAR(255) NOT NULL,
  xmldata TEXT NOT NULL
);
