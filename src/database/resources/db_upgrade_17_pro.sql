-- Version 17: playlists and template assignments per category, templates as
-- XML (the program writes each template's XML from its old slots), folders,
-- folder membership and attributes shared by all stations, the studio of a
-- log row.
ALTER TABLE playlist ADD category INT NOT NULL DEFAULT 0;
ALTER TABLE playlist ADD starttime TIMESTAMP;
ALTER TABLE playlist ADD timing VARCHAR DEFAULT NULL;
ALTER TABLE playlist ADD fixtime TIME DEFAULT NULL;
ALTER TABLE playlist ADD metadata VARCHAR DEFAULT NULL;
ALTER TABLE playlist DROP CONSTRAINT playlist_pkey;
ALTER TABLE playlist ADD PRIMARY KEY (station, category, slot, pos);

ALTER TABLE template_assignment ADD category INT NOT NULL DEFAULT 0;
ALTER TABLE template_assignment DROP CONSTRAINT template_assignment_pkey;
ALTER TABLE template_assignment ADD PRIMARY KEY (station, category, weekday, hour);

ALTER TABLE templates ADD xmldata TEXT;
DROP TABLE templateitem_attributes;
DROP TABLE templateitems;

CREATE TABLE playlist_categories (
  idx INT PRIMARY KEY,
  name VARCHAR,
  groupname VARCHAR,
  target_duration INT NOT NULL DEFAULT 3600
);

ALTER TABLE playlistlog ADD studio VARCHAR;

CREATE TABLE upgrade_item_attributes AS SELECT DISTINCT item, name, value FROM item_attributes;
DELETE FROM item_attributes;
ALTER TABLE item_attributes DROP COLUMN station;
INSERT INTO item_attributes (item, name, value) SELECT item, name, value FROM upgrade_item_attributes;
DROP TABLE upgrade_item_attributes;

ALTER TABLE item_folders DROP CONSTRAINT item_folders_pkey;
ALTER TABLE item_folders DROP COLUMN station;
CREATE TABLE upgrade_item_folders AS SELECT DISTINCT item, folder FROM item_folders;
DELETE FROM item_folders;
INSERT INTO item_folders (item, folder) SELECT item, folder FROM upgrade_item_folders;
DROP TABLE upgrade_item_folders;
ALTER TABLE item_folders ADD PRIMARY KEY (item, folder);
CREATE INDEX item_folders_folder ON item_folders (folder);

ALTER TABLE folders DROP COLUMN station;

DELETE FROM folder_config WHERE folder IS NULL;
ALTER TABLE folder_config ALTER COLUMN folder SET NOT NULL;
ALTER TABLE folder_config ALTER COLUMN station DROP NOT NULL;

DROP TABLE IF EXISTS artists;
DROP TABLE IF EXISTS sequences;
