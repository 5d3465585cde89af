-- Version 7: attribute indexes for the lookups by item and name and by value.
DROP INDEX IF EXISTS item_attributes_item;
CREATE INDEX item_attributes_itemname ON item_attributes (item, name);
CREATE INDEX item_attributes_namevalue ON item_attributes (name, value);
