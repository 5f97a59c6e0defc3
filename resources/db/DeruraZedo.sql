-- The base of the legacy database "DeruraZedo.db" that a fresh installation copies into
-- Documents: the tables the app reads and writes, empty but for the one settings row. The
-- version table is left out on purpose: only the in-app migration makes it.

CREATE TABLE menstruation (id integer PRIMARY KEY, startDate text, length integer, period integer);
CREATE TABLE UserInput (id integer, editTime text, type text, updateDate text);
CREATE TABLE tips (id integer PRIMARY KEY, category integer, time text, enable integer, individualEnable integer);
CREATE TABLE action (category integer, time text, enable integer);
CREATE TABLE useRecords (date text, time text, finishedEntryId integer);
CREATE TABLE setting (haveRated integer);
CREATE TABLE user (name text);
create table sexTime (year int, month int, day int, menstruationId int);
create table lengthChart (id INTEGER PRIMARY KEY, startDate text, length integer);
create table periodChart (id INTEGER PRIMARY KEY, startDate text, period integer);

INSERT INTO setting (haveRated) VALUES (0);
