-- Version 10: the item type.
ALTER TABLE items ADD type VARCHAR(32);
