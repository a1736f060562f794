#pragma once
// Shared by the geometry suites: building from a request, and an SVG picture of the build left in
// the build folder when a test fails, so that a person can see the fault.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "geometry/geometry_svg.h"
#include "geometry/outline_join.h"
#include "geometry/geom_pipeline.h"
#include "geometry/unit_source.h"
#include "tests/support/test_env.h"

namespace fx::test {

inline GeomRequest request(int32_t mode, int32_t viewW, int32_t viewH) {
    GeomRequest r;
    r.mode = mode;
    r.viewW = viewW;
    r.viewH = viewH;
    return r;
}

// Builds on construction; on destruction, if the running test has failed, writes
// <build>/test-svg/<suite>.<test>.svg with the contours and primitives of this build.
class GeomFixture {
public:
    GeomFixture(const GeomRequest& r, const SliceSet* set = nullptr) : request_(r), set_(set) { geom.build(r, set); }
    ~GeomFixture() {
        if (!::testing::Test::HasFailure()) return;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name) if (c == '/') c = '_';
        const std::filesystem::path dir = binaryDir() / "test-svg";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::filesystem::path file = dir / (name + ".svg");
        std::ofstream(file) << geometrySvg(geom, formUnits(request_, makeOutlines(request_, set_)), request_.viewW,
                                           request_.viewH);
        std::fprintf(stderr, "geometry picture: %s\n", file.c_str());
    }
    GeomFixture(const GeomFixture&) = delete;
    GeomFixture& operator=(const GeomFixture&) = delete;

    GeomPipeline geom;

private:
    GeomRequest request_;
    const SliceSet* set_;
};

}  // namespace fx::test
