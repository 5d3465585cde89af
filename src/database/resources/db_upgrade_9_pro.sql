-- Version 9: folder membership is keyed by item, station and folder.
ALTER TABLE item_folders DROP CONSTRAINT item_folders_pkey;
UPDATE item_folders SET station = (SELECT station FROM folders WHERE folders.idx = item_folders.folder) WHERE station IS NULL;
ALTER TABLE item_folders ADD PRIMARY KEY (item, station, folder);
