-- Version 9: folder membership is keyed by item, station and folder.
CREATE TABLE upgrade_item_folders AS SELECT * FROM item_folders;
DROP TABLE item_folders;
CREATE TABLE item_folders (
  item INT NOT NULL REFERENCES items,
  station INT,
  folder INT NOT NULL,
  PRIMARY KEY (item, station, folder),
  FOREIGN KEY (folder, station) REFERENCES folders (idx, station)
);
INSERT OR IGNORE INTO item_folders (item, station, folder)
  SELECT item, (SELECT station FROM folders WHERE folders.idx = upgrade_item_folders.folder), folder
  FROM upgrade_item_folders WHERE folder IN (SELECT idx FROM folders);
DROP TABLE upgrade_item_folders;
