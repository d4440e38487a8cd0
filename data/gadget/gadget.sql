-- The rows of the shipped device database "gadget/gadget.db" (tables in
-- schema.sql). Publicly known facts: cores, threads and base clock as the
-- makers publish them, brand strings as the processors report them.

-- Intel, x86-64.
INSERT INTO processors (id, name, description, family, cores, threads, frequency, codename, package) VALUES
  (1, 'Intel Core i7-8550U', '4 cores, 8 threads', 'Intel Core i7', 4, 8, 1800, 'Kaby Lake R', 'FCBGA1356'),
  (2, 'Intel Core i7-8700K', '6 cores, 12 threads', 'Intel Core i7', 6, 12, 3700, 'Coffee Lake S', 'FCLGA1151'),
  (3, 'Intel Core i9-9900K', '8 cores, 16 threads', 'Intel Core i9', 8, 16, 3600, 'Coffee Lake S', 'FCLGA1151'),
  (4, 'Intel Core i5-10210U', '4 cores, 8 threads', 'Intel Core i5', 4, 8, 1600, 'Comet Lake U', 'FCBGA1528'),
  (5, 'Intel Core i7-10700K', '8 cores, 16 threads', 'Intel Core i7', 8, 16, 3800, 'Comet Lake S', 'FCLGA1200'),
  (6, 'Intel Core i7-1165G7', '4 cores, 8 threads', 'Intel Core i7', 4, 8, 2800, 'Tiger Lake UP3', 'FCBGA1449'),
  (7, 'Intel Core i5-12400', '6 performance cores, 12 threads', 'Intel Core i5', 6, 12, 2500, 'Alder Lake S', 'FCLGA1700'),
  (8, 'Intel Core i9-12900K', '8 performance and 8 efficient cores, 24 threads', 'Intel Core i9', 16, 24, 3200, 'Alder Lake S', 'FCLGA1700'),
  (9, 'Intel Core i7-1260P', '4 performance and 8 efficient cores, 16 threads', 'Intel Core i7', 12, 16, 2100, 'Alder Lake P', 'FCBGA1744'),
  (10, 'Intel Core i5-13600K', '6 performance and 8 efficient cores, 20 threads', 'Intel Core i5', 14, 20, 3500, 'Raptor Lake S', 'FCLGA1700'),
  (11, 'Intel Core i9-13900K', '8 performance and 16 efficient cores, 32 threads', 'Intel Core i9', 24, 32, 3000, 'Raptor Lake S', 'FCLGA1700'),
  (12, 'Intel Core i7-1355U', '2 performance and 8 efficient cores, 12 threads', 'Intel Core i7', 10, 12, 1700, 'Raptor Lake U', 'FCBGA1744'),
  (13, 'Intel Core i7-14700K', '8 performance and 12 efficient cores, 28 threads', 'Intel Core i7', 20, 28, 3400, 'Raptor Lake S Refresh', 'FCLGA1700'),
  (14, 'Intel Core i9-14900K', '8 performance and 16 efficient cores, 32 threads', 'Intel Core i9', 24, 32, 3200, 'Raptor Lake S Refresh', 'FCLGA1700'),
  (15, 'Intel Core Ultra 7 155H', '6 performance, 8 efficient and 2 low-power efficient cores, 22 threads', 'Intel Core Ultra 7', 16, 22, 1400, 'Meteor Lake H', 'FCBGA2049'),
  (16, 'Intel Core Ultra 7 258V', '4 performance and 4 low-power efficient cores, 8 threads', 'Intel Core Ultra 7', 8, 8, 2200, 'Lunar Lake', 'FCBGA2833'),
  (17, 'Intel Core Ultra 9 285K', '8 performance and 16 efficient cores, 24 threads', 'Intel Core Ultra 9', 24, 24, 3700, 'Arrow Lake S', 'FCLGA1851'),
  (18, 'Intel Xeon Platinum 8480+', '56 cores, 112 threads', 'Intel Xeon Platinum', 56, 112, 2000, 'Sapphire Rapids', 'FCLGA4677');

-- AMD, x86-64.
INSERT INTO processors (id, name, description, family, cores, threads, frequency, codename, package) VALUES
  (30, 'AMD Ryzen 5 3600', '6 cores, 12 threads', 'AMD Ryzen 5', 6, 12, 3600, 'Matisse', 'AM4'),
  (31, 'AMD Ryzen 9 3900X', '12 cores, 24 threads', 'AMD Ryzen 9', 12, 24, 3800, 'Matisse', 'AM4'),
  (32, 'AMD Ryzen 5 5600X', '6 cores, 12 threads', 'AMD Ryzen 5', 6, 12, 3700, 'Vermeer', 'AM4'),
  (33, 'AMD Ryzen 7 5800X', '8 cores, 16 threads', 'AMD Ryzen 7', 8, 16, 3800, 'Vermeer', 'AM4'),
  (34, 'AMD Ryzen 9 5950X', '16 cores, 32 threads', 'AMD Ryzen 9', 16, 32, 3400, 'Vermeer', 'AM4'),
  (35, 'AMD Ryzen 7 5800H', '8 cores, 16 threads, Radeon graphics', 'AMD Ryzen 7', 8, 16, 3200, 'Cezanne', 'FP6'),
  (36, 'AMD Ryzen 5 7600X', '6 cores, 12 threads', 'AMD Ryzen 5', 6, 12, 4700, 'Raphael', 'AM5'),
  (37, 'AMD Ryzen 9 7950X', '16 cores, 32 threads', 'AMD Ryzen 9', 16, 32, 4500, 'Raphael', 'AM5'),
  (38, 'AMD Ryzen 7 7800X3D', '8 cores, 16 threads, 3D V-Cache', 'AMD Ryzen 7', 8, 16, 4200, 'Raphael', 'AM5'),
  (39, 'AMD Ryzen 7 7840U', '8 cores, 16 threads, Radeon 780M graphics', 'AMD Ryzen 7', 8, 16, 3300, 'Phoenix', 'FP7'),
  (40, 'AMD Ryzen 7 9700X', '8 cores, 16 threads', 'AMD Ryzen 7', 8, 16, 3800, 'Granite Ridge', 'AM5'),
  (41, 'AMD Ryzen 9 9950X', '16 cores, 32 threads', 'AMD Ryzen 9', 16, 32, 4300, 'Granite Ridge', 'AM5'),
  (42, 'AMD Ryzen AI 9 HX 370', '12 cores, 24 threads, Radeon 890M graphics', 'AMD Ryzen AI 9', 12, 24, 2000, 'Strix Point', 'FP8'),
  (43, 'AMD EPYC 7763', '64 cores, 128 threads', 'AMD EPYC', 64, 128, 2450, 'Milan', 'SP3'),
  (44, 'AMD EPYC 9654', '96 cores, 192 threads', 'AMD EPYC', 96, 192, 2400, 'Genoa', 'SP5');

-- ARM64. Qualcomm's laptop processors give their maximum all-core clock;
-- Apple publishes no base clock.
INSERT INTO processors (id, name, description, family, cores, threads, frequency, codename, package) VALUES
  (60, 'Qualcomm Snapdragon X Plus X1P-64-100', '10 cores', 'Qualcomm Snapdragon X Plus', 10, 10, 3400, NULL, NULL),
  (61, 'Qualcomm Snapdragon X Elite X1E-78-100', '12 cores', 'Qualcomm Snapdragon X Elite', 12, 12, 3400, NULL, NULL),
  (62, 'Qualcomm Snapdragon X Elite X1E-80-100', '12 cores', 'Qualcomm Snapdragon X Elite', 12, 12, 3400, NULL, NULL),
  (63, 'Apple M1', '4 performance and 4 efficiency cores', 'Apple M1', 8, 8, NULL, NULL, NULL),
  (64, 'Apple M1 Pro', '8 performance and 2 efficiency cores', 'Apple M1', 10, 10, NULL, NULL, NULL),
  (65, 'Apple M2', '4 performance and 4 efficiency cores', 'Apple M2', 8, 8, NULL, NULL, NULL),
  (66, 'Apple M3', '4 performance and 4 efficiency cores', 'Apple M3', 8, 8, NULL, NULL, NULL),
  (67, 'Google Tensor G2', '2 + 2 + 4 cores', 'Google Tensor', 8, 8, NULL, NULL, NULL),
  (68, 'Google Tensor G3', '1 + 4 + 4 cores', 'Google Tensor', 9, 9, NULL, NULL, NULL),
  (69, 'Qualcomm Snapdragon 8 Gen 2', '1 + 4 + 3 cores', 'Qualcomm Snapdragon 8', 8, 8, NULL, 'Kalama', NULL);

INSERT INTO processor_identifiers (processor_id, cpu_brand) VALUES
  (1, 'Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz'),
  (2, 'Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz'),
  (3, 'Intel(R) Core(TM) i9-9900K CPU @ 3.60GHz'),
  (4, 'Intel(R) Core(TM) i5-10210U CPU @ 1.60GHz'),
  (5, 'Intel(R) Core(TM) i7-10700K CPU @ 3.80GHz'),
  (6, '11th Gen Intel(R) Core(TM) i7-1165G7 @ 2.80GHz'),
  (7, '12th Gen Intel(R) Core(TM) i5-12400'),
  (8, '12th Gen Intel(R) Core(TM) i9-12900K'),
  (9, '12th Gen Intel(R) Core(TM) i7-1260P'),
  (10, '13th Gen Intel(R) Core(TM) i5-13600K'),
  (11, '13th Gen Intel(R) Core(TM) i9-13900K'),
  (12, '13th Gen Intel(R) Core(TM) i7-1355U'),
  (13, 'Intel(R) Core(TM) i7-14700K'),
  (14, 'Intel(R) Core(TM) i9-14900K'),
  (15, 'Intel(R) Core(TM) Ultra 7 155H'),
  (16, 'Intel(R) Core(TM) Ultra 7 258V'),
  (17, 'Intel(R) Core(TM) Ultra 9 285K'),
  (18, 'Intel(R) Xeon(R) Platinum 8480+'),
  (30, 'AMD Ryzen 5 3600 6-Core Processor'),
  (31, 'AMD Ryzen 9 3900X 12-Core Processor'),
  (32, 'AMD Ryzen 5 5600X 6-Core Processor'),
  (33, 'AMD Ryzen 7 5800X 8-Core Processor'),
  (34, 'AMD Ryzen 9 5950X 16-Core Processor'),
  (35, 'AMD Ryzen 7 5800H with Radeon Graphics'),
  (36, 'AMD Ryzen 5 7600X 6-Core Processor'),
  (37, 'AMD Ryzen 9 7950X 16-Core Processor'),
  (38, 'AMD Ryzen 7 7800X3D 8-Core Processor'),
  (39, 'AMD Ryzen 7 7840U w/ Radeon 780M Graphics'),
  (40, 'AMD Ryzen 7 9700X 8-Core Processor'),
  (41, 'AMD Ryzen 9 9950X 16-Core Processor'),
  (42, 'AMD Ryzen AI 9 HX 370 w/ Radeon 890M'),
  (43, 'AMD EPYC 7763 64-Core Processor'),
  (44, 'AMD EPYC 9654 96-Core Processor'),
  (60, 'Snapdragon(R) X Plus - X1P64100 - Qualcomm(R) Oryon(TM) CPU'),
  (61, 'Snapdragon(R) X Elite - X1E78100 - Qualcomm(R) Oryon(TM) CPU'),
  (62, 'Snapdragon(R) X Elite - X1E80100 - Qualcomm(R) Oryon(TM) CPU'),
  (63, 'Apple M1'),
  (64, 'Apple M1 Pro'),
  (65, 'Apple M2'),
  (66, 'Apple M3');

INSERT INTO macs (id, name, description, family, processor_id, model) VALUES
  (1, 'MacBook Air (M1, 2020)', '13-inch', 'MacBook Air', 63, 'MacBookAir10,1'),
  (2, 'MacBook Pro (13-inch, M1, 2020)', '13-inch', 'MacBook Pro', 63, 'MacBookPro17,1'),
  (3, 'Mac mini (M1, 2020)', NULL, 'Mac mini', 63, 'Macmini9,1'),
  (4, 'iMac (24-inch, M1, 2021)', '24-inch', 'iMac', 63, 'iMac21,1'),
  (5, 'MacBook Pro (14-inch, 2021)', '14-inch', 'MacBook Pro', 64, 'MacBookPro18,3'),
  (6, 'MacBook Air (M2, 2022)', '13-inch', 'MacBook Air', 65, 'Mac14,2'),
  (7, 'MacBook Pro (13-inch, M2, 2022)', '13-inch', 'MacBook Pro', 65, 'Mac14,7'),
  (8, 'MacBook Pro (14-inch, M3, Nov 2023)', '14-inch', 'MacBook Pro', 66, 'Mac15,3');

INSERT INTO android_devices (id, name, description, family, processor_id, processor_frequency) VALUES
  (1, 'Google Pixel 7', NULL, 'Google Pixel', 67, 2850),
  (2, 'Google Pixel 8', NULL, 'Google Pixel', 68, 2910),
  (3, 'Samsung Galaxy S23', NULL, 'Samsung Galaxy S', 69, 3360);

INSERT INTO android_device_identifiers (android_device_id, model, motherboard) VALUES
  (1, 'Pixel 7', 'panther'),
  (2, 'Pixel 8', 'shiba'),
  (3, 'SM-S911B', 'kalama'),
  (3, 'SM-S911U', 'kalama');

INSERT INTO ios_devices (id, name, description, family, processor_name, processor_frequency) VALUES
  (1, 'iPhone 13', NULL, 'iPhone', 'Apple A15 Bionic', 3230),
  (2, 'iPhone 14 Pro', NULL, 'iPhone', 'Apple A16 Bionic', 3460),
  (3, 'iPhone 14 Pro Max', NULL, 'iPhone', 'Apple A16 Bionic', 3460),
  (4, 'iPhone 15 Pro', NULL, 'iPhone', 'Apple A17 Pro', 3780),
  (5, 'iPhone 15 Pro Max', NULL, 'iPhone', 'Apple A17 Pro', 3780);

INSERT INTO ios_device_identifiers (ios_device_id, model) VALUES
  (1, 'iPhone14,5'),
  (2, 'iPhone15,2'),
  (3, 'iPhone15,3'),
  (4, 'iPhone16,1'),
  (5, 'iPhone16,2');
