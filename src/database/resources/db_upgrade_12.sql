-- Version 12: the log of played items.
CREATE TABLE playlistlog (
  starttime TIMESTAMP NOT NULL,
  station INT REFERENCES stations,
  item INT NOT NULL REFERENCES items,
  uniqueid VARCHAR(255),
  duration FLOAT,
  info VARCHAR(4000)
);
CREATE INDEX playlistlog_station ON playlistlog (station);
CREATE INDEX playlistlog_item ON playlistlog (item);
