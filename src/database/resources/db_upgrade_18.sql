-- Version 18: the hours of the week an item may not be scheduled, per station.
CREATE TABLE item_restrictions (
  item INT NOT NULL REFERENCES items,
  station INT NOT NULL REFERENCES stations,
  hours CHAR(168),
  PRIMARY KEY (item, station)
);
