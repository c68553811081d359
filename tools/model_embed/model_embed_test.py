#!/usr/bin/env python3
"""Tests of the model build step: the real models convert, and a missing, truncated, corrupt or
wrong file fails with a message that says which, leaving no output behind.

    ZUL_MODEL_DIR=build/third_party/mediapipe/package python3 model_embed_test.py
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "model_embed.py")
MODELS = os.environ.get("ZUL_MODEL_DIR", os.path.join(
    HERE, "..", "..", "build", "third_party", "mediapipe", "package"))
GENERAL = os.path.join(MODELS, "selfie_segmentation.tflite")
LANDSCAPE = os.path.join(MODELS, "selfie_segmentation_landscape.tflite")


class ModelEmbedTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.out = os.path.join(self.dir.name, "model.cpp")
        with open(GENERAL, "rb") as f:
            self.general = f.read()

    def tearDown(self):
        self.dir.cleanup()

    def embed(self, path, *args):
        return subprocess.run([sys.executable, SCRIPT, *args, path, self.out],
                              capture_output=True, text=True)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def assertFails(self, result, message):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(self.out), "a failed run left its output behind")

    def test_both_models_convert(self):
        for path, size, layers in ((GENERAL, "256x256", 92), (LANDSCAPE, "144x256", 92)):
            result = self.embed(path, "--symbol", "kTestTables", "--expect-input", size)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(self.out) as f:
                text = f.read()
            self.assertIn("extern const ModelTables kTestTables", text)
            self.assertEqual(text.count("MakeLayer("), layers)
            # Every weight and bias: 106401 halves, 16 a line.
            self.assertEqual(text.count("0x"), 106401)

    def test_missing_file(self):
        self.assertFails(self.embed(os.path.join(self.dir.name, "absent.tflite")),
                         "cannot read the model")

    def test_truncated_copies(self):
        for size, message in ((6, "too short"), (4096, "corrupt or truncated"),
                              (len(self.general) // 2, "corrupt or truncated"),
                              (len(self.general) - 64, "corrupt or truncated")):
            with self.subTest(size=size):
                self.assertFails(self.embed(self.write("cut.tflite", self.general[:size])),
                                 message)

    def test_not_a_model(self):
        png = b"\x89PNG\r\n\x1a\n" + bytes(200)
        self.assertFails(self.embed(self.write("picture.tflite", png)), "not a TFLite model")

    def test_root_offset_past_the_end(self):
        data = struct.pack("<I", len(self.general) + 8) + self.general[4:]
        self.assertFails(self.embed(self.write("bad.tflite", data)), "corrupt or truncated")

    def test_the_other_model_for_this_one(self):
        self.assertFails(self.embed(LANDSCAPE, "--expect-input", "256x256"),
                         "is it the right file?")


if __name__ == "__main__":
    unittest.main()
