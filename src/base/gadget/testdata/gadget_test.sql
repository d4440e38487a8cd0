-- Rows of the test device database (tables in data/gadget/schema.sql): one
-- case of each rule the look-ups must keep, no real catalogue.

INSERT INTO processors (id, name, description, family, cores, threads, frequency, codename, package) VALUES
  -- A family of three, in id order.
  (1, 'Trio One', 'first of three', 'Trio', 4, 8, 3000, 'Alpha', 'LGA1'),
  (2, 'Trio Two', 'second of three', 'Trio', 6, 12, 3100, 'Alpha', 'LGA1'),
  (3, 'Trio Three', 'third of three', 'Trio', 8, 16, 3200, 'Beta', 'LGA2'),
  -- Texts left NULL read as empty texts, numbers as 0.
  (4, 'Sparse', NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  -- Two rows that claim one brand.
  (5, 'Twin First', NULL, 'Twins', 2, 2, 1000, NULL, NULL),
  (6, 'Twin Second', NULL, 'Twins', 2, 2, 1000, NULL, NULL),
  -- The brands of the recorded processors of the CPUID tests.
  (7, 'Intel Pentium 4 2.80 GHz', 'Northwood', 'Intel Pentium 4', 1, 1, 2800, 'Northwood', 'PPGA478'),
  (8, 'Intel Core i5-12400', '6 performance cores, 12 threads', 'Intel Core i5', 6, 12, 2500, 'Alder Lake S', 'FCLGA1700'),
  (9, 'AMD Ryzen 9 5950X', '16 cores, 32 threads', 'AMD Ryzen 9', 16, 32, 3400, 'Vermeer', 'AM4'),
  (10, 'Test SoC', NULL, 'Test SoC', 8, 8, 2400, NULL, NULL);

INSERT INTO processor_identifiers (id, processor_id, cpu_brand) VALUES
  (1, 1, 'Trio One Brand'),
  (2, 2, 'Trio Two Brand'),
  (3, 3, 'Trio Three Brand'),
  (4, 4, 'Sparse Brand'),
  (5, 5, 'Twin Brand'),
  (6, 6, 'Twin Brand'),
  (7, 7, 'Intel(R) Pentium(R) 4 CPU 2.80GHz'),
  (8, 8, '12th Gen Intel(R) Core(TM) i5-12400'),
  (9, 9, 'AMD Ryzen 9 5950X 16-Core Processor');

INSERT INTO macs (id, name, description, family, processor_id, model) VALUES
  (1, 'Mac One', 'first mac', 'Macs', 1, 'Mac1,1'),
  (2, 'Mac Two', NULL, 'Macs', 2, 'Mac2,1');

INSERT INTO android_devices (id, name, description, family, processor_id, processor_frequency) VALUES
  (1, 'Phone One', 'on board A', 'Phones', 10, 2400),
  (2, 'Phone Two', 'any board', 'Phones', 10, 2500),
  -- A device without identifier rows: not found, not even by its id.
  (3, 'Phone Three', NULL, 'Phones', 10, 2600);

INSERT INTO android_device_identifiers (android_device_id, model, motherboard) VALUES
  (1, 'P1', 'board-a'),
  (2, 'P2', '');

INSERT INTO ios_devices (id, name, description, family, processor_name, processor_frequency) VALUES
  (1, 'Tablet One', 'a tablet', 'Tablets', 'Test A1', 2000),
  (2, 'Tablet Two', NULL, 'Tablets', NULL, NULL);

INSERT INTO ios_device_identifiers (ios_device_id, model) VALUES
  (1, 'Pad1,1'),
  (2, 'Pad2,1');
