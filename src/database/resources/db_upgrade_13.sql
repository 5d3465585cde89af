-- Version 13: template slots filter by item type and attributes and may be optional.
ALTER TABLE templateitems ADD itemtype VARCHAR(32);
ALTER TABLE templateitems ADD optional INT DEFAULT 0;
CREATE TABLE templateitem_attributes (
  template INT NOT NULL,
  pos INT NOT NULL,
  name VARCHAR(255) NOT NULL,
  value VARCHAR(4000)
);
