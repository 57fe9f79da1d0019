// Drives the real `vandrel` executable through WebKitWebDriver under Xvfb.
//
// Each `launch()` gets its own temporary home (HOME and the XDG folders), so
// settings.json, the web view profile and the photos of one test never meet
// another's. Run the tests with scripts/run-tests.sh, or by hand:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node --test tests/e2e/*.test.mjs
//
// This file gathers the harness's parts; import from it:
//   paths.mjs      the checkout, the build, the fixtures
//   processes.mjs  temporary folders, the processes that use them, ending a process
//   home.mjs       the program's temporary home and environment
//   webdriver.mjs  the WebDriver session and launch()
//   windows.mjs    X windows and the native folder picker
//   photos.mjs     ImageMagick and exiftool
//   page.mjs       what several tests ask of the page
// and, loaded by webdriver.mjs, failure_report.mjs: a failed test prints the
// output of the programs it ran, the page's console messages among it.

export * from "./paths.mjs";
export * from "./processes.mjs";
export * from "./home.mjs";
export * from "./webdriver.mjs";
export * from "./windows.mjs";
export * from "./photos.mjs";
export * from "./page.mjs";
