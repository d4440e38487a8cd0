-- The tables of the device database. The shipped database (gadget.sql) and
-- the test databases read this file first, so they always share one schema.
--
-- Frequencies are in MHz. A processor's frequency is its base clock (for a
-- hybrid design the base clock of its performance cores); NULL where the maker
-- publishes none.

CREATE TABLE processors (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  family TEXT,
  cores INTEGER,
  threads INTEGER,
  frequency INTEGER,
  codename TEXT,
  package TEXT
);

-- Brand strings as the processor reports them (the CPUID brand string on
-- x86-64, the system's processor name on ARM64), without leading or trailing
-- blanks.
CREATE TABLE processor_identifiers (
  id INTEGER PRIMARY KEY,
  processor_id INTEGER NOT NULL REFERENCES processors (id),
  cpu_brand TEXT NOT NULL
);
CREATE INDEX processor_identifiers_cpu_brand ON processor_identifiers (cpu_brand);

-- model is the Mac model identifier ("MacBookAir10,1").
CREATE TABLE macs (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  family TEXT,
  processor_id INTEGER NOT NULL REFERENCES processors (id),
  model TEXT NOT NULL
);
CREATE INDEX macs_model ON macs (model);

CREATE TABLE android_devices (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  family TEXT,
  processor_id INTEGER NOT NULL REFERENCES processors (id),
  processor_frequency INTEGER
);

-- model and motherboard as the device reports them (Build.MODEL and
-- Build.BOARD); an empty motherboard matches any board of the model.
CREATE TABLE android_device_identifiers (
  id INTEGER PRIMARY KEY,
  android_device_id INTEGER NOT NULL REFERENCES android_devices (id),
  model TEXT NOT NULL,
  motherboard TEXT NOT NULL DEFAULT ''
);
CREATE INDEX android_device_identifiers_model ON android_device_identifiers (model, motherboard);

CREATE TABLE ios_devices (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT,
  family TEXT,
  processor_name TEXT,
  processor_frequency INTEGER
);

-- model is the device's model identifier ("iPhone15,2").
CREATE TABLE ios_device_identifiers (
  id INTEGER PRIMARY KEY,
  ios_device_id INTEGER NOT NULL REFERENCES ios_devices (id),
  model TEXT NOT NULL
);
CREATE INDEX ios_device_identifiers_model ON ios_device_identifiers (model);
