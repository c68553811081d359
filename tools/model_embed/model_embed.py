#!/usr/bin/env python3
"""Turns a TFLite person-segmentation model into C++ tables for the network engine.

    model_embed.py --symbol kGeneralModelTables --name general [--expect-input 256x256]
                   MODEL.tflite OUT.cpp
    model_embed.py --summary MODEL.tflite

Reads the model's first subgraph (FlatBuffers, through Debian's python3-flatbuffers), folds the
float16 constants and their DEQUANTIZE ops into weights, fuses each activation op into the layer
before it, checks every layer's shape against the file, and writes the graph (src/net/graph.h's
form) with all weights as float16 halves. A file that is missing, truncated, not a TFLite model
or holds an op the engine does not run fails with a message that says so, and no output is left
behind.
"""

import argparse
import os
import re
import struct
import sys

try:
    from flatbuffers import encode, packer
    from flatbuffers.table import Table
except ImportError:  # pragma: no cover - the build checks this before it runs the script
    sys.exit("model_embed: the Python flatbuffers module is missing "
             "(Debian's python3-flatbuffers; scripts/setup.sh installs it)")


class ModelError(Exception):
    pass


# --- The few parts of TFLite's schema the engine needs (field numbers of its tables).
MODEL_OPERATOR_CODES, MODEL_SUBGRAPHS, MODEL_BUFFERS = 1, 2, 4
CODE_DEPRECATED_BUILTIN, CODE_CUSTOM, CODE_BUILTIN = 0, 1, 3
SUBGRAPH_TENSORS, SUBGRAPH_INPUTS, SUBGRAPH_OUTPUTS, SUBGRAPH_OPERATORS = 0, 1, 2, 3
TENSOR_SHAPE, TENSOR_TYPE, TENSOR_BUFFER, TENSOR_NAME = 0, 1, 2, 3
OP_CODE_INDEX, OP_INPUTS, OP_OUTPUTS, OP_OPTIONS_TYPE, OP_OPTIONS, OP_CUSTOM_OPTIONS = range(6)
BUFFER_DATA = 0

FLOAT32, FLOAT16, INT32 = 0, 1, 2

ADD, AVERAGE_POOL_2D, CONV_2D, DEPTHWISE_CONV_2D, DEQUANTIZE = 0, 1, 3, 4, 6
LOGISTIC, MUL, RELU, RELU6, RESIZE_BILINEAR, CUSTOM, MEAN, HARD_SWISH = (
    14, 18, 19, 21, 23, 32, 40, 117)
OP_NAMES = {ADD: "ADD", AVERAGE_POOL_2D: "AVERAGE_POOL_2D", CONV_2D: "CONV_2D",
            DEPTHWISE_CONV_2D: "DEPTHWISE_CONV_2D", DEQUANTIZE: "DEQUANTIZE",
            LOGISTIC: "LOGISTIC", MUL: "MUL", RELU: "RELU", RELU6: "RELU6",
            RESIZE_BILINEAR: "RESIZE_BILINEAR", CUSTOM: "CUSTOM", MEAN: "MEAN",
            HARD_SWISH: "HARD_SWISH"}
TRANSPOSE_CONV_CUSTOM = "Convolution2DTransposeBias"

# Options tables, by field number.
CONV_FIELDS = {"padding": 0, "stride_w": 1, "stride_h": 2, "activation": 3, "dilation_w": 4,
               "dilation_h": 5}
DEPTHWISE_FIELDS = {"padding": 0, "stride_w": 1, "stride_h": 2, "multiplier": 3,
                    "activation": 4, "dilation_w": 5, "dilation_h": 6}
POOL_PADDING, POOL_STRIDE_W, POOL_STRIDE_H, POOL_FILTER_W, POOL_FILTER_H, POOL_ACTIVATION = (
    range(6))
ADD_ACTIVATION = 0
MUL_ACTIVATION = 0
RESIZE_ALIGN_CORNERS, RESIZE_HALF_PIXEL_CENTERS = 2, 3
REDUCER_KEEP_DIMS = 0

TFL_SAME, TFL_VALID = 0, 1
# Fused activations (ActivationFunctionType) and the engine's names for them.
FUSED = {0: "kNone", 1: "kRelu", 3: "kRelu6"}
STANDALONE_ACTIVATION = {RELU: "kRelu", RELU6: "kRelu6", HARD_SWISH: "kHardSwish",
                         LOGISTIC: "kLogistic"}


class Reader:
    """Bounds-checked access to a FlatBuffers file: every offset is checked before it is read, so
    that a truncated or corrupt file is reported instead of read past its end."""

    def __init__(self, data):
        self.data = data

    def need(self, pos, size, what):
        if pos < 0 or size < 0 or pos + size > len(self.data):
            raise ModelError("corrupt or truncated file: %s at byte %d (+%d) lies outside its "
                             "%d bytes" % (what, pos, size, len(self.data)))

    def scalar(self, fmt, pos, what):
        self.need(pos, struct.calcsize("<" + fmt), what)
        return struct.unpack_from("<" + fmt, self.data, pos)[0]

    def table(self, pos, what):
        self.need(pos, 4, what)
        vtable = pos - encode.Get(packer.soffset, self.data, pos)
        self.need(vtable, 4, what + " vtable")
        self.need(vtable, self.scalar("H", vtable, what + " vtable"), what + " vtable")
        return Table(self.data, pos)

    def field(self, t, index, what):
        """The field's offset inside its table (0 when the table leaves it out), checked to lie
        inside the file. The table's vtable was checked when it was opened."""
        rel = t.Offset(4 + 2 * index)
        if rel:
            self.need(t.Pos + rel, 1, what)
        return rel

    def get(self, t, index, fmt, default, what):
        rel = self.field(t, index, what)
        return self.scalar(fmt, t.Pos + rel, what) if rel else default

    def indirect(self, pos, what):
        self.need(pos, 4, what)
        return pos + encode.Get(packer.uoffset, self.data, pos)

    def vector(self, t, index, elem_size, what):
        """(start, length) of a vector field, checked against the file; (0, 0) when absent."""
        rel = self.field(t, index, what)
        if not rel:
            return 0, 0
        self.indirect(t.Pos + rel, what)  # checks the offset itself
        self.need(t.Vector(rel) - 4, 4, what + " length")
        n = t.VectorLen(rel)
        self.need(t.Vector(rel), n * elem_size, what)
        return t.Vector(rel), n

    def tables(self, t, index, what):
        start, n = self.vector(t, index, 4, what)
        return [self.table(self.indirect(start + 4 * k, what), "%s[%d]" % (what, k))
                for k in range(n)]

    def ints(self, t, index, what):
        start, n = self.vector(t, index, 4, what)
        return [struct.unpack_from("<i", self.data, start + 4 * k)[0] for k in range(n)]

    def bytes(self, t, index, what):
        start, n = self.vector(t, index, 1, what)
        return bytes(self.data[start:start + n])

    def string(self, t, index, what):
        raw = self.bytes(t, index, what)
        return raw.decode("utf-8", "replace")

    def sub_table(self, t, index, what):
        rel = self.field(t, index, what)
        return self.table(self.indirect(t.Pos + rel, what), what) if rel else None


class Tensor:
    def __init__(self, index, shape, dtype, name, data):
        self.index, self.shape, self.dtype, self.name, self.data = index, shape, dtype, name, data
        self.constant = bool(data)
        self.halves = None  # a constant's values as float16 bit patterns, once read


class Op:
    def __init__(self, index, code, custom, inputs, outputs, options, custom_options):
        self.index, self.code, self.custom = index, code, custom
        self.inputs, self.outputs = inputs, outputs
        self.options, self.custom_options = options, custom_options

    def describe(self):
        name = self.custom if self.code == CUSTOM else OP_NAMES.get(self.code,
                                                                    "builtin %d" % self.code)
        return "op %d (%s)" % (self.index, name)


def read_model(data):
    if len(data) < 8:
        raise ModelError("file of %d bytes is too short to be a TFLite model" % len(data))
    if bytes(data[4:8]) != b"TFL3":
        raise ModelError("not a TFLite model: its FlatBuffers identifier is %r, not 'TFL3'"
                         % bytes(data[4:8]))
    r = Reader(data)
    model = r.table(r.indirect(0, "root"), "model")
    codes = []
    for c in r.tables(model, MODEL_OPERATOR_CODES, "operator codes"):
        code = max(r.get(c, CODE_DEPRECATED_BUILTIN, "b", 0, "operator code"),
                   r.get(c, CODE_BUILTIN, "i", 0, "operator code"))
        codes.append((code, r.string(c, CODE_CUSTOM, "custom code")))
    buffers = [r.bytes(b, BUFFER_DATA, "buffer data")
               for b in r.tables(model, MODEL_BUFFERS, "buffers")]
    subgraphs = r.tables(model, MODEL_SUBGRAPHS, "subgraphs")
    if len(subgraphs) != 1:
        raise ModelError("expected one subgraph, the file has %d" % len(subgraphs))
    sg = subgraphs[0]
    tensors = []
    for i, t in enumerate(r.tables(sg, SUBGRAPH_TENSORS, "tensors")):
        b = r.get(t, TENSOR_BUFFER, "I", 0, "tensor buffer")
        if b >= len(buffers):
            raise ModelError("tensor %d names buffer %d of %d" % (i, b, len(buffers)))
        tensors.append(Tensor(i, r.ints(t, TENSOR_SHAPE, "tensor shape"),
                              r.get(t, TENSOR_TYPE, "b", 0, "tensor type"),
                              r.string(t, TENSOR_NAME, "tensor name"), buffers[b]))
    ops = []
    for k, o in enumerate(r.tables(sg, SUBGRAPH_OPERATORS, "operators")):
        ci = r.get(o, OP_CODE_INDEX, "I", 0, "opcode index")
        if ci >= len(codes):
            raise ModelError("operator %d names operator code %d of %d" % (k, ci, len(codes)))
        inputs = r.ints(o, OP_INPUTS, "operator inputs")
        outputs = r.ints(o, OP_OUTPUTS, "operator outputs")
        for t in inputs + outputs:
            if t < -1 or t >= len(tensors):
                raise ModelError("operator %d names tensor %d of %d" % (k, t, len(tensors)))
        options = r.sub_table(o, OP_OPTIONS, "builtin options")
        opts = (lambda i, fmt, d, o=options: d if o is None
                else r.get(o, i, fmt, d, "builtin options"))
        ops.append(Op(k, codes[ci][0], codes[ci][1], inputs, outputs, opts,
                      r.bytes(o, OP_CUSTOM_OPTIONS, "custom options")))
    graph_inputs = r.ints(sg, SUBGRAPH_INPUTS, "subgraph inputs")
    graph_outputs = r.ints(sg, SUBGRAPH_OUTPUTS, "subgraph outputs")
    if len(graph_inputs) != 1 or len(graph_outputs) != 1:
        raise ModelError("expected one input and one output, the model has %d and %d"
                         % (len(graph_inputs), len(graph_outputs)))
    for t in graph_inputs + graph_outputs:
        if not 0 <= t < len(tensors):
            raise ModelError("the subgraph names tensor %d of %d" % (t, len(tensors)))
    return tensors, ops, graph_inputs[0], graph_outputs[0]


def element_count(shape):
    n = 1
    for d in shape:
        n *= d
    return n


def constant_halves(t):
    """A constant tensor's values as float16 bit patterns (float32 ones only when exact)."""
    n = element_count(t.shape)
    if t.dtype == FLOAT16:
        if len(t.data) != 2 * n:
            raise ModelError("tensor %d (%s) holds %d bytes for %d float16 values"
                             % (t.index, t.name, len(t.data), n))
        return list(struct.unpack("<%dH" % n, t.data))
    if t.dtype == FLOAT32:
        if len(t.data) != 4 * n:
            raise ModelError("tensor %d (%s) holds %d bytes for %d float32 values"
                             % (t.index, t.name, len(t.data), n))
        values = struct.unpack("<%df" % n, t.data)
        halves = [struct.unpack("<H", struct.pack("<e", v))[0] for v in values]
        for v, h in zip(values, halves):
            if struct.unpack("<e", struct.pack("<H", h))[0] != v:
                raise ModelError("tensor %d (%s) holds float32 values that float16 does not "
                                 "hold exactly" % (t.index, t.name))
        return halves
    raise ModelError("tensor %d (%s) is a constant of type %d, not float" % (t.index, t.name,
                                                                           t.dtype))


def int_constant(t, what):
    if t.dtype != INT32 or len(t.data) != 4 * element_count(t.shape):
        raise ModelError("%s: tensor %d (%s) is not an int32 constant" % (what, t.index, t.name))
    return list(struct.unpack("<%di" % element_count(t.shape), t.data))


def same_or_valid(code, what):
    if code == TFL_SAME:
        return "kSame"
    if code == TFL_VALID:
        return "kValid"
    raise ModelError("%s: unknown padding %d" % (what, code))


def conv_out(size, kernel, stride, padding):
    if padding == "kSame":
        return (size + stride - 1) // stride
    return (size - kernel + stride) // stride


class Layer:
    def __init__(self, kind, inputs, output, **kw):
        self.kind, self.inputs, self.output = kind, inputs, output
        self.kernel = kw.get("kernel", (1, 1))
        self.stride = kw.get("stride", (1, 1))
        self.padding = kw.get("padding", "kSame")
        self.activation = kw.get("activation", "kNone")
        self.align_corners = kw.get("align_corners", False)
        self.half_pixel_centers = kw.get("half_pixel_centers", False)
        self.weights = kw.get("weights")  # list of halves, the model's layout
        self.bias = kw.get("bias")
        self.name = ""


def build_graph(tensors, ops, graph_input, graph_output):
    """The engine's layers, in file order, over the model's tensor indices."""
    def shape(i, what):
        s = tensors[i].shape
        if len(s) != 4 or s[0] != 1 or min(s) <= 0:
            raise ModelError("%s: tensor %d (%s) has shape %s, not one image"
                             % (what, i, tensors[i].name, s))
        return s[1], s[2], s[3]

    def const(i, what):
        t = tensors[i]
        if t.halves is None:
            if not t.constant:
                raise ModelError("%s: tensor %d (%s) is not a constant" % (what, i, t.name))
            t.halves = constant_halves(t)
        return t.halves

    def expect(i, want, what):
        if shape(i, what) != tuple(want):
            raise ModelError("%s: output tensor %d (%s) has shape %s, the layer makes %s"
                             % (what, i, tensors[i].name, list(shape(i, what)), list(want)))

    def arity(op, n_in, n_out=1):
        if len(op.inputs) != n_in or len(op.outputs) != n_out:
            raise ModelError("%s: expected %d inputs and %d output, it has %d and %d"
                             % (op.describe(), n_in, n_out, len(op.inputs), len(op.outputs)))

    layers = []
    for op in ops:
        what = op.describe()
        if op.code == DEQUANTIZE:
            arity(op, 1)
            tensors[op.outputs[0]].halves = const(op.inputs[0], what)
            tensors[op.outputs[0]].constant = True
            continue
        if op.code in (CONV_2D, DEPTHWISE_CONV_2D):
            arity(op, 3)
            x, w, b = op.inputs
            h, wd, c = shape(x, what)
            ws = tensors[w].shape
            if len(ws) != 4:
                raise ModelError("%s: weights of shape %s" % (what, ws))
            fields = CONV_FIELDS if op.code == CONV_2D else DEPTHWISE_FIELDS

            def o(field, fmt, default):
                return op.options(fields[field], fmt, default)
            pad = same_or_valid(o("padding", "b", 0), what)
            stride = (o("stride_h", "i", 0), o("stride_w", "i", 0))
            act = o("activation", "b", 0)
            dil = (o("dilation_h", "i", 1), o("dilation_w", "i", 1))
            if op.code == CONV_2D:
                out_c, kh, kw, in_c = ws
                kind = "kConv"
            else:
                one, kh, kw, out_c = ws
                in_c = c
                if one != 1 or out_c != c or o("multiplier", "i", 1) != 1:
                    raise ModelError("%s: depthwise weights %s on %d channels (only a depth "
                                     "multiplier of 1 runs)" % (what, ws, c))
                kind = "kDepthwise"
            if in_c != c:
                raise ModelError("%s: weights for %d channels on an input of %d" % (what, in_c, c))
            if dil != (1, 1) or min(stride) < 1:
                raise ModelError("%s: dilation %s, stride %s (only dilation 1 runs)"
                                 % (what, dil, stride))
            if act not in FUSED:
                raise ModelError("%s: fused activation %d does not run" % (what, act))
            bias = const(b, what)
            if len(bias) != out_c:
                raise ModelError("%s: %d biases for %d outputs" % (what, len(bias), out_c))
            expect(op.outputs[0], (conv_out(h, kh, stride[0], pad),
                                   conv_out(wd, kw, stride[1], pad), out_c), what)
            layers.append(Layer(kind, [x], op.outputs[0], kernel=(kh, kw), stride=stride,
                                padding=pad, activation=FUSED[act], weights=const(w, what),
                                bias=bias))
        elif op.code == CUSTOM and op.custom == TRANSPOSE_CONV_CUSTOM:
            arity(op, 3)
            x, w, b = op.inputs
            h, wd, c = shape(x, what)
            if len(op.custom_options) < 12:
                raise ModelError("%s: custom options of %d bytes, not padding and two strides"
                                 % (what, len(op.custom_options)))
            padding, stride_w, stride_h = struct.unpack_from("<3i", op.custom_options)
            ws = tensors[w].shape
            if len(ws) != 4 or ws[3] != c:
                raise ModelError("%s: weights of shape %s on %d channels" % (what, ws, c))
            out_c, kh, kw, _ = ws
            # Its padding is TfLitePadding's: 1 same, 2 valid. Only the shape that is a pure
            # upsampling (no overlap, nothing cut) runs: kernel = stride, same padding.
            if padding != 1 or (kh, kw) != (stride_h, stride_w):
                raise ModelError("%s: padding %d, kernel %dx%d, stride %dx%d (only same "
                                 "padding with kernel = stride runs)"
                                 % (what, padding, kh, kw, stride_h, stride_w))
            bias = const(b, what)
            if len(bias) != out_c:
                raise ModelError("%s: %d biases for %d outputs" % (what, len(bias), out_c))
            expect(op.outputs[0], (h * stride_h, wd * stride_w, out_c), what)
            layers.append(Layer("kTransposeConv", [x], op.outputs[0], kernel=(kh, kw),
                                stride=(stride_h, stride_w), weights=const(w, what), bias=bias))
        elif op.code in (ADD, MUL):
            arity(op, 2)
            a, b = op.inputs
            sa, sb = shape(a, what), shape(b, what)
            act = op.options(ADD_ACTIVATION if op.code == ADD else MUL_ACTIVATION, "b", 0)
            if act not in FUSED:
                raise ModelError("%s: fused activation %d does not run" % (what, act))
            if op.code == MUL and sa[:2] == (1, 1) and sb[:2] != (1, 1):
                a, b, sa, sb = b, a, sb, sa  # the per-channel factor second
            if not (sa == sb or (op.code == MUL and sb == (1, 1, sa[2]))):
                raise ModelError("%s: shapes %s and %s" % (what, list(sa), list(sb)))
            expect(op.outputs[0], sa, what)
            layers.append(Layer("kAdd" if op.code == ADD else "kMul", [a, b], op.outputs[0],
                                activation=FUSED[act]))
        elif op.code in (MEAN, AVERAGE_POOL_2D):
            x = op.inputs[0]
            h, wd, c = shape(x, what)
            if op.code == MEAN:
                arity(op, 2)
                axes = sorted(a % 4 for a in int_constant(tensors[op.inputs[1]], what))
                if axes != [1, 2] or not op.options(REDUCER_KEEP_DIMS, "b", 0):
                    raise ModelError("%s: a mean over axes %s (only the whole map, dimensions "
                                     "kept, runs)" % (what, axes))
            else:
                arity(op, 1)
                o = op.options
                filt = (o(POOL_FILTER_H, "i", 0), o(POOL_FILTER_W, "i", 0))
                if filt != (h, wd) or o(POOL_PADDING, "b", 0) != TFL_VALID or \
                        o(POOL_ACTIVATION, "b", 0) != 0:
                    raise ModelError("%s: a %dx%d pool on a %dx%d map (only the whole map "
                                     "runs)" % (what, filt[0], filt[1], h, wd))
            expect(op.outputs[0], (1, 1, c), what)
            layers.append(Layer("kMean", [x], op.outputs[0]))
        elif op.code == RESIZE_BILINEAR:
            arity(op, 2)
            x = op.inputs[0]
            h, wd, c = shape(x, what)
            size = int_constant(tensors[op.inputs[1]], what)
            align = bool(op.options(RESIZE_ALIGN_CORNERS, "b", 0))
            half = bool(op.options(RESIZE_HALF_PIXEL_CENTERS, "b", 0))
            if len(size) != 2 or (align and half):
                raise ModelError("%s: size %s, align_corners %d, half_pixel_centers %d"
                                 % (what, size, align, half))
            expect(op.outputs[0], (size[0], size[1], c), what)
            layers.append(Layer("kResize", [x], op.outputs[0], align_corners=align,
                                half_pixel_centers=half))
        elif op.code in STANDALONE_ACTIVATION:
            arity(op, 1)
            x = op.inputs[0]
            expect(op.outputs[0], shape(x, what), what)
            layers.append(Layer("kActivation", [x], op.outputs[0],
                                activation=STANDALONE_ACTIVATION[op.code]))
        else:
            raise ModelError("%s does not run in the engine" % what)
        # Named after the op's own result, also once an activation is fused in.
        layers[-1].name = re.sub(r"[^A-Za-z0-9_./-]", "_", tensors[op.outputs[0]].name)
        for i in layers[-1].inputs:
            if tensors[i].constant:
                raise ModelError("%s: input tensor %d (%s) is a constant" % (what, i,
                                                                            tensors[i].name))
    return fuse_activations(layers, graph_output)


def fuse_activations(layers, graph_output):
    """Folds each activation layer into the layer that makes its input, where that layer has none
    yet and nothing else reads its output."""
    readers = {}
    for layer in layers:
        for i in layer.inputs:
            readers[i] = readers.get(i, 0) + 1
    maker = {}
    out = []
    for layer in layers:
        src = maker.get(layer.inputs[0]) if layer.kind == "kActivation" else None
        if src is not None and src.activation == "kNone" and readers[layer.inputs[0]] == 1 \
                and layer.inputs[0] != graph_output:
            src.activation = layer.activation
            del maker[src.output]
            src.output = layer.output
            maker[src.output] = src
            continue
        out.append(layer)
        maker[layer.output] = layer
    return out


def renumber(tensors, layers, graph_input, graph_output):
    """Engine tensors: the input, then each layer's output, in order."""
    index = {graph_input: 0}
    for layer in layers:
        for i in layer.inputs:
            if i not in index:
                raise ModelError("tensor %d (%s) is read before any layer makes it"
                                 % (i, tensors[i].name))
        if layer.output in index:
            raise ModelError("tensor %d (%s) is made twice" % (layer.output,
                                                                tensors[layer.output].name))
        index[layer.output] = len(index)
    if graph_output not in index:
        raise ModelError("no layer makes the output tensor %d" % graph_output)
    shapes = [None] * len(index)
    for t, k in index.items():
        shapes[k] = tensors[t].shape[1:]
    return index, shapes


def macs(layer, shapes, index):
    oh, ow, oc = shapes[index[layer.output]]
    ih, iw, ic = shapes[index[layer.inputs[0]]]
    kh, kw = layer.kernel
    if layer.kind == "kConv":
        return oh * ow * oc * kh * kw * ic
    if layer.kind == "kDepthwise":
        return oh * ow * oc * kh * kw
    if layer.kind == "kTransposeConv":
        return ih * iw * ic * kh * kw * oc
    return 0


def convert(path, expect_input):
    try:
        with open(path, "rb") as f:
            data = bytearray(f.read())
    except OSError as e:
        raise ModelError("cannot read the model: %s (scripts/fetch-models.sh fetches it)"
                         % e.strerror)
    try:
        tensors, ops, graph_input, graph_output = read_model(data)
    except (struct.error, IndexError, ValueError) as e:
        raise ModelError("corrupt or truncated file (%s)" % e)
    layers = build_graph(tensors, ops, graph_input, graph_output)
    index, shapes = renumber(tensors, layers, graph_input, graph_output)
    in_shape, out_shape = shapes[0], shapes[index[graph_output]]
    if len(in_shape) != 3 or in_shape[2] != 3 or tensors[graph_input].dtype != FLOAT32:
        raise ModelError("the input is %s, not a float RGB image" % tensors[graph_input].shape)
    if len(out_shape) != 3 or out_shape[2] != 1:
        raise ModelError("the output is %s, not a one-channel mask"
                         % tensors[graph_output].shape)
    if expect_input and tuple(in_shape[:2]) != expect_input:
        raise ModelError("the model's input is %dx%d (height x width), this build expects "
                         "%dx%d: is it the right file?" % (in_shape[0], in_shape[1],
                                                           expect_input[0], expect_input[1]))
    return layers, index, shapes, index[graph_output]


def write_cpp(out_path, symbol, name, source, layers, index, shapes, output):
    halves = []
    rows = []
    for layer in layers:
        w = b = (0, 0)
        if layer.weights is not None:
            w = (len(halves), len(layer.weights))
            halves += layer.weights
            b = (len(halves), len(layer.bias))
            halves += layer.bias
        ins = [index[i] for i in layer.inputs] + [-1] * (2 - len(layer.inputs))
        rows.append("    MakeLayer(LayerKind::%s, %d, %d, %d, %d, %d, %d, %d, Padding::%s, "
                    "Activation::%s, %s, %s, %d, %d, %d, %d, \"%s\"),"
                    % (layer.kind, ins[0], ins[1], index[layer.output], layer.kernel[0],
                       layer.kernel[1], layer.stride[0], layer.stride[1], layer.padding,
                       layer.activation, "true" if layer.align_corners else "false",
                       "true" if layer.half_pixel_centers else "false", w[0], w[1], b[0], b[1],
                       layer.name))
    lines = [
        "// Generated at build time by tools/model_embed/model_embed.py from %s."
        % os.path.basename(source),
        "// Do not edit: the graph and the weights come from the model file.",
        '#include "net/model_tables.h"',
        "",
        "namespace zul::net {",
        "namespace {",
        "",
        "const TensorShape kTensors[] = {",
    ]
    lines += ["    {%d, %d, %d}," % tuple(s) for s in shapes]
    lines += ["};", "", "const Layer kLayers[] = {"] + rows + ["};", "",
                                                               "const uint16_t kHalves[] = {"]
    for k in range(0, len(halves), 16):
        lines.append("    " + ",".join("0x%04x" % h for h in halves[k:k + 16]) + ",")
    lines += [
        "};",
        "",
        "}  // namespace",
        "",
        "extern const ModelTables %s = {" % symbol,
        '    "%s", kTensors, sizeof(kTensors) / sizeof(kTensors[0]),' % name,
        "    kLayers, sizeof(kLayers) / sizeof(kLayers[0]),",
        "    kHalves, sizeof(kHalves) / sizeof(kHalves[0]), 0, %d};" % output,
        "",
        "}  // namespace zul::net",
        "",
    ]
    tmp = out_path + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines))
    os.replace(tmp, out_path)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("model")
    p.add_argument("out", nargs="?")
    p.add_argument("--symbol", default="kModelTables")
    p.add_argument("--name", default="model")
    p.add_argument("--expect-input", help="HEIGHTxWIDTH the model must take")
    p.add_argument("--summary", action="store_true", help="print the layers, write nothing")
    args = p.parse_args()
    expect = None
    if args.expect_input:
        h, w = args.expect_input.lower().split("x")
        expect = (int(h), int(w))
    try:
        layers, index, shapes, output = convert(args.model, expect)
    except ModelError as e:
        print("model_embed: %s: %s" % (args.model, e), file=sys.stderr)
        return 1
    total_macs = sum(macs(l, shapes, index) for l in layers)
    weights = sum(len(l.weights) + len(l.bias) for l in layers if l.weights is not None)
    if args.summary or not args.out:
        for l in layers:
            print("%-22s %-15s %-10s in %s -> %s k%dx%d s%dx%d %s" % (
                l.name, l.kind, l.activation, [shapes[index[i]] for i in l.inputs],
                shapes[index[l.output]], l.kernel[0], l.kernel[1], l.stride[0], l.stride[1],
                l.padding))
        print("%s: %d layers, %d weights, %d multiply-adds" % (args.model, len(layers), weights,
                                                               total_macs))
        return 0
    write_cpp(args.out, args.symbol, args.name, args.model, layers, index, shapes, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
