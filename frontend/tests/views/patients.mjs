// Browser tests of the patient list: creating, searching, editing, archiving.
import assert from 'node:assert/strict';
import { clinic } from './fixture.mjs';
import { calls, nav, typeIntoFocused, errorShown, problemShown } from './helpers.mjs';

export function register(test) {
  test(
    'patients: create with the keyboard and the month grid, search, archive and restore',
    async ({ page }) => {
      await nav(page, 'Patients');
      await page.getByRole('button', { name: 'New patient' }).click();
      await typeIntoFocused(page, 'Nora');
      await page.keyboard.press('Tab');
      await page.keyboard.type('Quist');
      await page.keyboard.press('Tab');
      await page.keyboard.type('MRN-7');
      await page.keyboard.press('Tab');
      await page.keyboard.type('1980-02-10');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter'); // opens the month grid on 10 February 1980
      await page.waitForFunction(() => document.activeElement?.classList.contains('focused'));
      await page.keyboard.press('ArrowDown'); // 17th
      await page.keyboard.press('ArrowRight'); // 18th
      await page.keyboard.press('PageDown'); // 18 March
      await page.keyboard.press('Enter');
      assert.equal(await page.locator('#pf-dob').inputValue(), '1980-03-18');
      await page.locator('#pf-notes').focus();
      await page.keyboard.type('left eye only');
      await page.keyboard.press('Tab'); // Cancel
      await page.keyboard.press('Tab'); // Create
      await page.keyboard.press('Enter');
      await page.getByRole('row', { name: /Quist, Nora/ }).waitFor();
      const created = (await calls(page, 'create_patient'))[0].input;
      assert.deepEqual(created, {
        external_id: 'MRN-7',
        first_name: 'Nora',
        last_name: 'Quist',
        dob: '1980-03-18',
        notes: 'left eye only',
      });

      await page.getByRole('searchbox', { name: 'Search patients' }).fill('mrn-1001');
      await page.getByRole('row', { name: /Berg, Ada/ }).waitFor();
      assert.equal(await page.getByRole('row', { name: /Quist/ }).count(), 0);
      await page.getByRole('searchbox', { name: 'Search patients' }).fill('');

      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Archive' })
        .click();
      await page.getByRole('row', { name: /Berg, Ada/ }).waitFor({ state: 'detached' });
      // Archived at once, with the way back in the notice.
      const notice = page.getByRole('status').filter({ hasText: 'Berg, Ada was archived.' });
      await notice.getByRole('button', { name: 'Undo' }).click();
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Archive' })
        .waitFor();
      const again = page.getByRole('status').filter({ hasText: 'Berg, Ada is active again.' });
      await again.waitFor();
      assert.equal(await again.getByRole('button', { name: 'Undo' }).count(), 0);
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Archive' })
        .click();
      await page.getByRole('row', { name: /Berg, Ada/ }).waitFor({ state: 'detached' });
      await page.getByRole('switch', { name: 'Show archived' }).click();
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Restore' })
        .click();
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Archive' })
        .waitFor();
      assert.deepEqual(
        (await calls(page, 'archive_patient')).map((a) => a.archived),
        [true, false, true, false],
      );
      assert.ok((await calls(page, 'list_patients')).some((a) => a.includeArchived === true));
    },
    { fixture: clinic },
  );

  test(
    'dialogs: an Escape pressed the moment a dialog shows closes it',
    async ({ page }) => {
      await nav(page, 'Patients');
      // Press Escape from the first moment the dialog is in the page, before it has been painted.
      await page.evaluate(() => {
        new MutationObserver((changes, observer) => {
          const dialog = document.querySelector('[role="dialog"]');
          if (!dialog) return;
          observer.disconnect();
          (document.activeElement ?? document.body).dispatchEvent(
            new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }),
          );
        }).observe(document.body, { childList: true, subtree: true });
      });
      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Edit' })
        .click();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    },
    { fixture: clinic },
  );

  test(
    'patients: a patient without a name gets the native refusal; edit keeps empty fields null',
    async ({ page }) => {
      await nav(page, 'Patients');
      await page.getByRole('button', { name: 'New patient' }).click();
      await page.locator('#pf-first').fill('   ');
      await page.getByRole('button', { name: 'Create patient' }).click();
      await problemShown(
        page,
        'The patient could not be saved.',
        'A patient needs a first name or a last name.',
        'patient needs a name',
      );
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });

      await page
        .getByRole('row', { name: /Berg, Ada/ })
        .getByRole('button', { name: 'Edit' })
        .click();
      await page.locator('#pf-ext').fill('');
      await page.locator('#pf-dob').fill('12/04/1961');
      await page.getByRole('button', { name: 'Save changes' }).click();
      await errorShown(page, 'YYYY-MM-DD');
      await page.locator('#pf-dob').fill('');
      await page.getByRole('button', { name: 'Save changes' }).click();
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      const upd = (await calls(page, 'update_patient'))[0];
      assert.equal(upd.id, 'p-ada');
      assert.deepEqual(upd.input, {
        external_id: null,
        first_name: 'Ada',
        last_name: 'Berg',
        dob: null,
        notes: 'Wears glasses',
      });
    },
    { fixture: clinic },
  );
}
