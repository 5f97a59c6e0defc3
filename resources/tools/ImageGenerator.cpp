// Draws the app bundle's images: every file that resources/images.tsv stands for, at scale 1
// ("name.png") and 2 ("name@2x.png"), PNG or (for ".jpg" names) JPEG, into the resource
// directory. The build runs it whenever the listing or the drawings change.
//
//     image_generator <images.tsv> <resource directory>
//
// Each file is written under a name of this process's own and renamed into place, so a reader
// (or a second build tree drawing the same files) never sees half a picture. The files written
// are recorded in ".images-written" beside them; those of an earlier run that the listing no
// longer names are removed.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "coregraphics/Image.h"
#include "coregraphics/ImageCodec.h"
#include "foundation/Data.h"
#include "resources/tools/ImageArt.h"
#include "resources/tools/ImageCatalog.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kManifest = ".images-written";

bool writeAtomically(const fs::path& path, const uint8_t* bytes, size_t length, std::string* error)
{
    fs::path partial = path;
    partial += "." + std::to_string(::getpid()) + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
        if (!file.flush()) {
            *error = "cannot write " + partial.string();
            return false;
        }
    }
    std::error_code code;
    fs::rename(partial, path, code);
    if (code) {
        fs::remove(partial, code);
        *error =
            "cannot rename " + partial.string() + " to " + path.string() + ": " + code.message();
        return false;
    }
    return true;
}

std::set<std::string> readManifest(const fs::path& path)
{
    std::set<std::string> names;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (!line.empty())
            names.insert(line);
    }
    return names;
}

struct Job {
    const resources::ImageFile* file;
    int scale;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: image_generator <images.tsv> <resource directory>\n";
        return 2;
    }
    std::string error;
    auto catalog = resources::ImageCatalog::read(argv[1], &error);
    if (!catalog) {
        std::cerr << "image_generator: " << error << "\n";
        return 1;
    }
    for (const resources::ImageEntry& entry : catalog->entries()) {
        std::string problem = resources::ImageArt::problem(entry.art);
        if (!problem.empty()) {
            std::cerr << "image_generator: " << argv[1] << ":" << entry.line << ": " << problem
                      << "\n";
            return 1;
        }
    }

    const fs::path directory = argv[2];
    const std::vector<resources::ImageFile> files = catalog->files();
    std::vector<Job> jobs;
    std::set<std::string> written;
    for (const resources::ImageFile& file : files) {
        for (int scale : {1, 2}) {
            jobs.push_back(Job{&file, scale});
            written.insert(file.path(scale));
            std::error_code ignored;
            fs::create_directories((directory / file.path(scale)).parent_path(), ignored);
        }
    }

    // Drawing is independent per file; a few threads keep the build step short.
    std::atomic<size_t> next = 0;
    std::mutex failureMutex;
    std::vector<std::string> failures;
    auto work = [&] {
        for (size_t index = next++; index < jobs.size(); index = next++) {
            const Job& job = jobs[index];
            std::string failure;
            auto image = resources::ImageArt::render(*job.file, job.scale);
            ns::Data data = !image               ? ns::Data()
                            : job.file->isJPEG() ? cg::jpegRepresentation(image, 0.92)
                                                 : cg::pngRepresentation(image);
            fs::path path = directory / job.file->path(job.scale);
            if (data.empty())
                failure = "cannot draw " + path.string();
            else
                writeAtomically(path, data.bytes(), data.length(), &failure);
            if (!failure.empty()) {
                std::lock_guard lock(failureMutex);
                failures.push_back(failure);
            }
        }
    };
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    for (const std::string& failure : failures)
        std::cerr << "image_generator: " << failure << "\n";
    if (!failures.empty())
        return 1;

    // Files of an earlier listing that this one no longer makes.
    const fs::path manifest = directory / kManifest;
    for (const std::string& old : readManifest(manifest)) {
        if (!written.contains(old)) {
            std::error_code ignored;
            fs::remove(directory / old, ignored);
        }
    }
    std::ostringstream list;
    for (const std::string& name : written)
        list << name << "\n";
    std::string text = list.str();
    if (!writeAtomically(manifest, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                         &error)) {
        std::cerr << "image_generator: " << error << "\n";
        return 1;
    }
    return 0;
}
