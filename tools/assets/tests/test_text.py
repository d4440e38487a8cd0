"""The text workloads' data: the translation pairs agree with the engine's
built-in set, and the inputs are made as the engine makes them."""

import os
import re
import unittest

import numpy as np

from orvalis_assets.workloads import machine_translation, text_classification

ENGINE_SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "..", "src", "tarvo", "workload",
                             "machine_translation_workload.cc")


def engine_list(text, name):
    block = re.search(name + r" = \{\n(.*?)\n\};", text, re.S)
    return re.findall(r'"([^"]*)"', block.group(1))


class TranslationPairsTest(unittest.TestCase):
    def test_pairs_are_the_engines(self):
        with open(ENGINE_SOURCE, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(engine_list(text, "english_sentences"), [e for e, _ in machine_translation.PAIRS])
        self.assertEqual(engine_list(text, "sentence_sets"), [f for _, f in machine_translation.PAIRS])

    def test_inputs_of_a_seven_word_sentence(self):
        words = machine_translation.vocabulary([e for e, _ in machine_translation.PAIRS])
        ids = {w: i for i, w in enumerate(words, start=1)}
        source, padding, combined = machine_translation.source_inputs("i dont want to live here anymore", ids)
        self.assertEqual((source[0], source[8], source[7] != 0, source[9:].any()), (1, 2, True, False))
        np.testing.assert_array_equal(padding, [0.0] * 9 + [1.0] * 40)
        # Rows 0 to 8 look ahead; rows 9 to 54 are fully blocked.
        np.testing.assert_array_equal(combined[3], [0.0] * 4 + [1.0] * 51)
        np.testing.assert_array_equal(combined[8], [0.0] * 9 + [1.0] * 46)
        self.assertTrue((combined[9:] == 1.0).all())


class ReviewEncodingTest(unittest.TestCase):
    def test_words_and_punctuation(self):
        self.assertEqual(text_classification.tokenize("Great movie, loved it!"),
                         ["Great", "movie", ",", "loved", "it", "!"])
        self.assertEqual(text_classification.tokenize("don't\tstop"), ["don", "'", "t", "stop"])
        ids = {"great": 200, "movie": 201, ",": 150, "it": 202, "!": 151}
        row = text_classification.encode("Great movie, loved it!", ids)
        self.assertEqual(row[:9].tolist(), [101, 200, 201, 150, 0, 202, 151, 102, 0])
        self.assertEqual(text_classification.encode("", ids)[:3].tolist(), [101, 102, 0])

    def test_long_review_keeps_both_markers(self):
        row = text_classification.encode("word " * 500, {"word": 7})
        self.assertEqual((row[0], row[-1], int((row == 7).sum())), (101, 102, text_classification.SEQUENCE - 2))


if __name__ == "__main__":
    unittest.main()
