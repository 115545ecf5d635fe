// netconv: converts a TFLite person-segmentation model into our model file.
//   netconv <model.tflite> <out.bnnet>
// Refuses (exit 1, with a message naming the operator) any graph the runtime does not run
// exactly; the written file is parsed back with the plug-in's own reader before it is kept.
#include "graph_mapping.h"
#include "model_writer.h"
#include "tflite_model.h"

#include "fx/nn/NetModel.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace {

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error(std::string("cannot read ") + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!f) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot rename " + tmp + " to " + path);
}

void printSummary(const char* path, const fx::nn::NetModel& m, size_t bytes) {
    std::map<std::string, int> kinds;
    for (const fx::nn::NetOp& op : m.ops)
        ++kinds[fx::nn::opKindName(op.kind)];
    std::printf("netconv: %s: input %dx%dx%d, %zu ops, %zu parameters, %zu bytes\n", path,
                m.input.h, m.input.w, m.input.c, m.ops.size(), fx::nn::parameterCount(m), bytes);
    for (const auto& [name, count] : kinds)
        std::printf("  %-18s %d\n", name.c_str(), count);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: netconv <model.tflite> <out.bnnet>\n");
        return 2;
    }
    try {
        const netconv::TfModel tf = netconv::readTfModel(readFile(argv[1]));
        const std::vector<uint8_t> bytes = netconv::writeModel(netconv::mapGraph(tf));
        fx::nn::NetModel check;
        std::string error;
        if (!fx::nn::parseNetModel(bytes.data(), bytes.size(), check, error))
            throw std::runtime_error("the written model does not read back: " + error);
        writeFile(argv[2], bytes);
        printSummary(argv[2], check, bytes.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "netconv: %s: %s\n", argv[1], e.what());
        return 1;
    }
}
