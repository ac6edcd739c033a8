# The two set-up commands: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

# The sanitizer build (clang, ASan + UBSan) of core, the simulated adapter,
# the command line and their tests, with the fuzz targets.
SANITIZE_BUILD ?= build-sanitize
FUZZ_SECONDS ?= 60
# -O1 with line tables: sanitized code builds fast enough for CI and its
# reports still name file and line.
SANITIZE_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DARVENZA_BUILD_CONSOLE=OFF \
	-DARVENZA_BUILD_BENCH=OFF -DARVENZA_BUILD_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
# Leaks fail the run as any other fault; a failed check prints its stack.
# The leak check does not scan thread-local storage: this LeakSanitizer can
# crash reading the dynamic TLS of the driver library the tests load and
# unload. With fewer roots it can only report more, never miss a leak; the
# loader's own records it then reports are suppressed (tools/lsan.supp).
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	LSAN_OPTIONS=use_tls=0:print_suppressions=0:suppressions=$(CURDIR)/tools/lsan.supp UBSAN_OPTIONS=print_stacktrace=1

# The ThreadSanitizer build (clang) of the simulated adapter, the tasks,
# the failure monitor and the console with their tests: only those test
# programs are built and run. A race fails the run at its first report.
TSAN_BUILD ?= build-tsan
TSAN_TESTS = test_sim test_tasks test_monitor test_console
# Of the console's tests, those whose copies, verifications and failure
# monitor run on threads of their own beside the GUI thread; the rest are
# widgets on one thread, and those that start programs through Qt (whose
# process start the checker's runtime cannot follow) are left out with them.
# Qt is not built with ThreadSanitizer: tools/tsan.supp leaves out only its
# own calls, and says why.
TSAN_CONSOLE_TESTS = ^(TaskView|Commands|RealDuplication|DuplicateTargetFails|AddDiskConsoleTest|FailureAlarmTest)\.
TSAN_FLAGS = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DARVENZA_TSAN=ON -DARVENZA_BUILD_CONSOLE=ON \
	-DARVENZA_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only"
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tools/tsan.supp

.PHONY: deps configure build run test bench vm-test clean sanitize-configure sanitize-build sanitize-test fuzz tsan-test

deps:
	bash tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the programs it starts, not the tests and benchmarks.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target run_programs
	bash tools/run-demo.sh $(BUILD)/bin

test: build
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600

bench: build
	bash bench/run.sh $(BUILD)/bin

# The md driver on a real kernel's md, in VMs whose disks are sparse files
# (Debian's kernel and mdadm are fetched once into $(BUILD)/vm-cache).
vm-test: build
	bash tests/md/vm/vm-test.sh $(BUILD)

sanitize-configure: deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja $(SANITIZE_FLAGS) $(CMAKE_FLAGS)

sanitize-build: sanitize-configure
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

sanitize-test: sanitize-build
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) --timeout 900

# Each fuzz target for FUZZ_SECONDS over its seed corpus in fuzz/corpus/.
fuzz: sanitize-configure
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target fuzz_targets
	$(SANITIZE_ENV) bash tools/run-fuzz.sh $(SANITIZE_BUILD) $(FUZZ_SECONDS)

# Test programs not built here register as *_NOT_BUILT; they are left out.
# Only the test programs it builds; the install, rule and alerting scripts
# test no threads of ours and need the whole build.
tsan-test: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja $(TSAN_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	$(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 -LE console \
		-E '_NOT_BUILT|^Install\.|^PrometheusRules|^AlertingEndToEnd'
	$(TSAN_ENV) QT_QPA_PLATFORM=offscreen ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) --timeout 900 \
		-L console -R '$(TSAN_CONSOLE_TESTS)'

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)
