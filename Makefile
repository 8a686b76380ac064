# Notifier's commands: `make run` builds and starts the program, `make test` builds it and runs
# every test, `make check` the quick part of them while you work; a plain `make` builds both
# executables. Each installs what is missing first.
# `make dist` packs the release of the commit HEAD into dist/; `make pictures` retakes the
# pictures in docs/ from a real run.
PRESET ?= default
# Where the preset's Windows builds go: gcc's (default) in build/, clang's in build/clang/.
WINDOWS_BUILDS = $(if $(filter default,$(PRESET)),build,build/$(PRESET))
# Length of `make fuzz`, the definition fuzzer's campaign, in seconds.
FUZZ_SECONDS ?= 600
# Where `make dist`'s files will be published, for the package managers' manifests it writes
# ({version} is replaced by the version), and the project's page, where users get releases and
# report problems; https:// only. Empty: placeholders, and a release not for submission.
RELEASE_URL ?=
PROJECT_URL ?=

.PHONY: all setup build run test check bench fuzz dist pictures clean

all: build

setup:
	bash scripts/setup.sh

build: setup
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: build
	bash scripts/run.sh $(WINDOWS_BUILDS)/win64/Notifier.exe

test: build
	ctest --preset $(PRESET)

check: build
	ctest --preset $(PRESET) -L quick

# The benchmarks and the fuzzer run on the gcc trees, whatever the preset.
bench:
	$(MAKE) build PRESET=default
	bash bench/run.sh

fuzz:
	$(MAKE) build PRESET=default
	bash tests/fuzz/campaign.sh build/checks/tests/fuzz/definition_fuzz $(FUZZ_SECONDS)

dist: setup
	RELEASE_URL='$(RELEASE_URL)' PROJECT_URL='$(PROJECT_URL)' bash scripts/dist.sh dist

pictures: build
	ctest --preset $(PRESET) -R '^program\.pictures\.|^setup\.pages$$'
	cp $(WINDOWS_BUILDS)/win64/tests/program/pictures/*.png $(WINDOWS_BUILDS)/win64/tests/setup/pages/pictures/*.png docs/

clean:
	rm -rf build dist
